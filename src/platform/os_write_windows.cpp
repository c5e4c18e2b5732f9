// Windows versions of the writing calls. Names are passed to the ANSI
// functions byte for byte, as the rest of the program treats them; errors
// keep their own meaning (windows_errors_windows.h).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/os_write.h"
#include "platform/quiet_errors_windows.h"
#include "platform/windows_errors_windows.h"

namespace quillbox {
namespace {

int fail_with(DWORD error) {
  errno = errno_from(error);
  return -1;
}

}  // namespace

int os_create_new(const std::string& path, const std::string& like) {
  (void)like;  // Windows files carry no permission bits to copy
  QuietErrors quiet;
  // Nobody else opens a temporary file while it is being written.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail_with(GetLastError());
  int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

long os_write(int fd, const void* data, std::size_t size) {
  unsigned int chunk = size > 0x40000000UL ? 0x40000000U : static_cast<unsigned int>(size);
  return ::_write(fd, data, chunk);
}

int os_fsync(int fd) { return ::_commit(fd); }

// A target that another program holds (a node showing the bulletin, a
// scanner) is waited for a moment.
int os_rename_replace(const std::string& from, const std::string& to) {
  QuietErrors quiet;
  InUseWait wait;
  for (;;) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    const DWORD error = GetLastError();
    if (!wait_while_in_use(wait, error)) return fail_with(error);
  }
}

int os_unlink(const std::string& path) {
  QuietErrors quiet;
  InUseWait wait;
  for (;;) {
    if (DeleteFileA(path.c_str())) return 0;
    const DWORD error = GetLastError();
    if (!wait_while_in_use(wait, error)) return fail_with(error);
  }
}

// MOVEFILE_WRITE_THROUGH has already flushed the rename.
int os_sync_directory(const std::string&) { return 0; }

long os_process_id() { return static_cast<long>(::_getpid()); }

void os_kill_self() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::_exit(137);  // not reached
}

}  // namespace quillbox
#endif
