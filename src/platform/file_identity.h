// Which file an open descriptor reads: the same file under every name it
// has (symbolic links, hard links, letter case, wildcards), and another file
// once a name is given to a new one (a rotated log).
//
// On POSIX a file is its device and inode; on Windows the volume's serial
// number and the file's index. Either may be given again to a new file
// once the old one is deleted, so a caller that must know the content too
// checks that as well.
#pragma once

#include <cstdint>

namespace quillbox {

struct FileIdentity {
  std::uint64_t volume = 0;  // device, or volume serial number
  std::uint64_t file = 0;    // inode, or file index
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file open as `fd`: false, with the error in errno,
// when it cannot be had.
bool file_identity_of(int fd, FileIdentity& identity);

}  // namespace quillbox
