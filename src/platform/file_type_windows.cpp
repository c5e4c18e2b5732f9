/*
 * A path and an open descriptor go through the same translation of the C runtime's mode bits; a
 * failed look is kMissing for the path and kOther for the descriptor.
 */
#ifdef _WIN32
#include <sys/stat.h>

#include "platform/file_type.h"

namespace quillbox {
namespace {

FileType type_of(unsigned short mode) {
  // The type bits form one value, so they are masked and compared whole.
  switch (mode & _S_IFMT) {
    case _S_IFREG:
      return FileType::kRegular;
    case _S_IFDIR:
      return FileType::kDirectory;
    case _S_IFIFO:
      return FileType::kPipe;
    case _S_IFCHR:
      return FileType::kCharacterDevice;  // NUL, CON, COM1...
    default:
      return FileType::kOther;
  }
}

}  // namespace

FileType os_path_type(const std::string& path) {
  struct _stat64 st;
  if (path.empty() || ::_stat64(path.c_str(), &st) != 0) return FileType::kMissing;
  return type_of(st.st_mode);
}

FileType os_fd_type(int fd) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return FileType::kOther;
  return type_of(st.st_mode);
}

void os_wait_for_pipe(int) {}  // Windows opens a pipe that is there already

}  // namespace quillbox
#endif
