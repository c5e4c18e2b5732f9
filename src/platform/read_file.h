// A file opened for reading that closes itself: the descriptor is closed
// when its ReadFile goes, whatever ends the scope. ReadFiles move; they do
// not copy.
#pragma once

#include <string>
#include <utility>

#include "platform/file_type.h"
#include "platform/os.h"
#include "platform/status.h"

namespace quillbox {

struct ReadFile {
  ReadFile() = default;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ReadFile(ReadFile&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  ReadFile& operator=(ReadFile&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) os_close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~ReadFile() {
    if (fd >= 0) os_close(fd);
  }

  int fd = -1;  // -1 when not open
};

// Which files an open takes: a program file is a regular file; a callers
// log is one or a pipe (`quillbox <(zcat CALLER1.gz)`). Never a directory,
// a device or a socket.
enum class Readable { kFileOrPipe, kRegularFile };

// Opens `path` for reading into `file`, without waiting on it, and checks
// what it is before anything is read: ok; kOpen with the errno; or
// kNotRegular with what the file is, which is not kept open. A pipe is
// handed over once it has bytes or its writer has gone.
inline Status open_read_file(ReadFile& file, const std::string& path,
                             Readable readable = Readable::kFileOrPipe) {
  file = ReadFile{};
  file.fd = os_open_read(path);
  if (file.fd < 0) return failed(StatusCode::kOpen, path);
  const FileType type = os_fd_type(file.fd);
  const bool pipe_too = readable == Readable::kFileOrPipe;
  if (type != FileType::kRegular && !(pipe_too && type == FileType::kPipe)) {
    file = ReadFile{};
    return not_regular(path, type);
  }
  if (type == FileType::kPipe) os_wait_for_pipe(file.fd);
  return Status{};
}

}  // namespace quillbox
