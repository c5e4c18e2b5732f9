#ifndef _WIN32
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_type.h"

namespace quillbox {
namespace {

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISFIFO(mode)) return FileType::kPipe;
  if (S_ISCHR(mode)) return FileType::kCharacterDevice;
  if (S_ISBLK(mode)) return FileType::kBlockDevice;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  return FileType::kOther;
}

}  // namespace

FileType os_path_type(const std::string& path) {
  struct stat st;
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
    return FileType::kMissing;
  }
  return type_of(st.st_mode);
}

FileType os_fd_type(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return FileType::kOther;
  return type_of(st.st_mode);
}

void os_wait_for_pipe(int fd) {
  // A pipe opened without waiting reports its end only once a writer has
  // come and gone, so this waits for the writer, as a waiting open would.
  pollfd ready{fd, POLLIN, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace quillbox
#endif
