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

// 0 when `path` could be opened for deleting, which a rename over it needs,
// or the error that refused it. A program that holds the file without
// sharing its deletion refuses it with a sharing violation.
DWORD delete_probe(const std::string& path) {
  HANDLE probe =
      CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(probe);
  return 0;
}

// A rename or delete of a file in use often fails only with "access
// denied": the probe tells that case apart, so that it is waited for.
DWORD replace_error(const std::string& path, DWORD error) {
  if (error != ERROR_ACCESS_DENIED) return error;
  const DWORD probed = delete_probe(path);
  return is_in_use(probed) ? probed : error;
}

// The attributes a replaced file keeps; read-only is given at the rename,
// once the new file is complete.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

int os_create_new(const std::string& path) {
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

// Windows files carry no permission bits to copy; a replaced file's hidden
// and system attributes go to the new one (times left as they are: 0).
void os_give_mode(int fd, const std::string& like) {
  if (like.empty()) return;
  QuietErrors quiet;
  const DWORD attributes = GetFileAttributesA(like.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kKeptAttributes) == 0) return;
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes & kKeptAttributes;
  SetFileInformationByHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), FileBasicInfo, &info,
                             sizeof info);
}

long os_write(int fd, const void* data, std::size_t size) {
  unsigned int chunk = size > 0x40000000UL ? 0x40000000U : static_cast<unsigned int>(size);
  return ::_write(fd, data, chunk);
}

int os_fsync(int fd) { return ::_commit(fd); }

// A rename replaces a file only when no other program holds it open without
// sharing its deletion: the probe asks the same of the file system without
// changing anything.
int os_can_replace(const std::string& path, bool read_only_refused) {
  QuietErrors quiet;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return 0;  // a file made new
    return fail_with(error);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    errno = EISDIR;
    return -1;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) && read_only_refused) {
    errno = EROFS;
    return -1;
  }
  InUseWait wait;
  for (;;) {
    const DWORD error = delete_probe(path);
    if (error == 0) return 0;
    // A read-only file may refuse the probe itself; the rename clears its
    // attribute first.
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY)) return 0;
    if (!wait_while_in_use(wait, error)) return fail_with(error);
  }
}

// Windows refuses to replace a read-only file: its attribute is cleared for
// the rename and given to the new file, or put back when the rename fails. A
// target that another program holds (a node showing the bulletin, a scanner)
// is waited for a moment.
int os_rename_replace(const std::string& from, const std::string& to) {
  QuietErrors quiet;
  const DWORD old_attributes = GetFileAttributesA(to.c_str());
  const bool read_only = old_attributes != INVALID_FILE_ATTRIBUTES &&
                         (old_attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                         (old_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (read_only && !SetFileAttributesA(to.c_str(), old_attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return fail_with(GetLastError());
  }
  InUseWait wait;
  for (;;) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      break;
    }
    const DWORD error = replace_error(to, GetLastError());
    if (wait_while_in_use(wait, error)) continue;
    if (read_only) SetFileAttributesA(to.c_str(), old_attributes);
    return fail_with(error);
  }
  if (read_only) {
    const DWORD now = GetFileAttributesA(to.c_str());
    if (now != INVALID_FILE_ATTRIBUTES)
      SetFileAttributesA(to.c_str(), now | FILE_ATTRIBUTE_READONLY);
  }
  return 0;
}

int os_unlink(const std::string& path) {
  QuietErrors quiet;
  InUseWait wait;
  for (;;) {
    if (DeleteFileA(path.c_str())) return 0;
    const DWORD error = replace_error(path, GetLastError());
    if (!wait_while_in_use(wait, error)) return fail_with(error);
  }
}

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
