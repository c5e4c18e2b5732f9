/*
 * Reads a file into one growing buffer until a read returns 0, then trims it to the bytes
 * received.
 */
#include "platform/whole_file.h"

#include <cerrno>

#include "platform/os.h"
#include "platform/read_file.h"

namespace quillbox {

Status read_whole_file(const std::string& path, std::size_t expected, std::string& bytes) {
  ReadFile file;
  const Status opened = open_read_file(file, path);
  if (!opened.ok()) return opened;
  bytes.resize(expected + 1);  // one byte more: a file that grew is read to its end too
  std::size_t have = 0;
  Status status;
  for (;;) {
    // A full buffer would make the next read ask for 0 bytes and look like the end. The size is at
    // least 1, so doubling always makes room.
    if (have == bytes.size()) bytes.resize(2 * bytes.size());
    long n = os_read(file.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      status = failed(StatusCode::kRead, path);
      break;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return status;
}

}  // namespace quillbox
