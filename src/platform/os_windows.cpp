// The operating-system calls on Windows, through the Win32 API.
//
// Names are bytes, as they are everywhere in the program: they go to the
// A-variants of the API, which read them in the ANSI code page, so a name
// from the command line or from a file reaches the file system byte for byte.
// Both "\" and "/" separate directories. Every call runs with the critical
// error prompt off, so a drive that is not ready makes the call fail instead
// of asking the operator.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/os.h"
#include "platform/quiet_errors_windows.h"
#include "platform/windows_errors_windows.h"

namespace quillbox {
namespace {

bool unusable_name(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

std::string search_pattern(const std::string& directory) {
  std::string pattern = directory.empty() ? std::string(".") : directory;
  char last = pattern.back();
  if (last != '\\' && last != '/' && last != ':') pattern.push_back('\\');
  pattern.push_back('*');
  return pattern;
}

}  // namespace

int os_open_read(const std::string& path) {
  if (unusable_name(path)) {
    errno = ENOENT;
    return -1;
  }
  QuietErrors quiet;
  // Others may go on reading, writing or renaming the file while it is read:
  // the BBS may still hold its callers log open. A program that holds it
  // without sharing it is waited for a moment.
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  InUseWait wait;
  do {
    handle = CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  } while (handle == INVALID_HANDLE_VALUE && wait_while_in_use(wait, error));
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    errno = directory ? EISDIR : errno_from(error);
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

long os_read(int fd, void* buffer, std::size_t size) {
  unsigned chunk = size > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(size);
  return _read(fd, buffer, chunk);
}

int os_close(int fd) { return _close(fd); }

EntryKind os_entry_kind(const std::string& path) {
  if (unusable_name(path)) return EntryKind::kMissing;
  QuietErrors quiet;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Only a name that is not there is missing: a drive that is not ready or
    // a directory that may not be read is not the same as no file.
    const DWORD error = GetLastError();
    errno = errno_from(error);
    return errno == ENOENT || errno == ENOTDIR || errno == EINVAL ? EntryKind::kMissing
                                                                  : EntryKind::kOther;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

// Links are left to the system: a name is opened and replaced as it stands.
bool os_read_link(const std::string&, std::string&) {
  errno = EINVAL;
  return false;
}

bool os_list_directory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return false;
  }
  QuietErrors quiet;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileExA(search_pattern(path).c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // The root of a drive holds no "." entry, so an empty one finds nothing.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    errno = errno_from(error);
    return false;
  }
  do {
    const char* n = entry.cFileName;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    names.emplace_back(n);
  } while (FindNextFileA(search, &entry));
  // A listing ends with ERROR_NO_MORE_FILES; anything else cut it short.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    names.clear();
    errno = errno_from(error);
    return false;
  }
  return true;
}

bool os_is_absolute(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return true;
  // A drive letter: "D:\BBS" and also "D:BBS", which stands for a place on
  // that drive and must not be put behind another directory.
  char d = name[0];
  return name.size() >= 2 && name[1] == ':' && ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z'));
}

char os_separator() { return '\\'; }

// The C runtime's heap gives freed blocks back on its own.
void os_release_free_memory() {}

}  // namespace quillbox
#endif
