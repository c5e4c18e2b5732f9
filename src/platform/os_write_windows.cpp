// Windows versions of the writing calls. Names are passed to the ANSI
// functions byte for byte, as the rest of the program treats them.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/os_write.h"

namespace quillbox {
namespace {

void set_errno_from_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      errno = EROFS;
      break;
    default:
      errno = EIO;
      break;
  }
}

}  // namespace

int os_create_new(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

void os_give_mode(int, const std::string&) {}  // Windows files carry no permission bits to copy

long os_write(int fd, const void* data, std::size_t size) {
  unsigned int chunk = size > 0x40000000UL ? 0x40000000U : static_cast<unsigned int>(size);
  return ::_write(fd, data, chunk);
}

int os_fsync(int fd) { return ::_commit(fd); }

int os_rename_replace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  set_errno_from_last_error();
  return -1;
}

int os_unlink(const std::string& path) { return ::_unlink(path.c_str()); }

// MOVEFILE_WRITE_THROUGH has already flushed the rename.
int os_sync_directory(const std::string&) { return 0; }

long os_process_id() { return static_cast<long>(::_getpid()); }

void os_ignore_file_size_signal() {}  // no such signal

void os_kill_self() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::_exit(137);  // not reached
}

}  // namespace quillbox
#endif
