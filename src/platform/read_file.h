// A file opened for reading that closes itself: the descriptor is closed
// when its ReadFile goes, whatever ends the scope. ReadFiles move; they do
// not copy.
#pragma once

#include <string>
#include <utility>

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

// Opens `path` for reading into `file`: ok, or kOpen with the errno.
inline Status open_read_file(ReadFile& file, const std::string& path) {
  file = ReadFile{};
  file.fd = os_open_read(path);
  return file.fd >= 0 ? Status{} : failed(StatusCode::kOpen, path);
}

}  // namespace quillbox
