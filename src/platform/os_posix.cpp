#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/os.h"

namespace quillbox {

int os_open_read(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  // Without waiting: a pipe with no writer, or a device, would hold the
  // open (and the run, with its lock) for as long as it liked.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      errno = EISDIR;
      return -1;
    }
    // Reads of a file or a pipe wait for their bytes, as they always have.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

long os_read(int fd, void* buffer, std::size_t size) {
  return static_cast<long>(::read(fd, buffer, size));
}

int os_close(int fd) { return ::close(fd); }

EntryKind os_entry_kind(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return EntryKind::kMissing;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Only a name that is not there is missing. Anything else (no
    // permission, an I/O error) is something there that cannot be looked
    // at: opening it then says why.
    bool absent = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
    return absent ? EntryKind::kMissing : EntryKind::kOther;
  }
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

bool os_read_link(const std::string& path, std::string& target) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return false;
  }
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      target = buffer;
      return true;
    }
    buffer.resize(2 * buffer.size());  // it may have been cut short: try with more room
  }
}

bool os_list_directory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
  if (dir == nullptr) return false;
  // readdir() gives NULL both at the end and on an error; only errno tells
  // them apart, and an error must not pass for the end of the listing.
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const char* n = entry->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    names.emplace_back(n);
  }
  int saved = errno;
  ::closedir(dir);
  errno = saved;
  if (saved != 0) {
    names.clear();
    return false;
  }
  return true;
}

// A leading "\" is the root as well, as it is in a DOS name.
bool os_is_absolute(const std::string& name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

char os_separator() { return '/'; }

// Under AddressSanitizer the program's memory does not come from glibc's
// arenas, and trimming them races with threads that end meanwhile (glibc
// then aborts): there is nothing to give back, so nothing is done.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLBOX_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLBOX_OWN_ALLOCATOR 1
#endif
#endif

void os_release_free_memory() {
#if defined(__GLIBC__) && !defined(QUILLBOX_OWN_ALLOCATOR)
  malloc_trim(0);
#endif
}

}  // namespace quillbox
#endif
