#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/os_write.h"

namespace quillbox {
namespace {

// A NUL inside a name would end it early at c_str(), so the call would act on a different, shorter
// path.
bool bad_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return true;
  }
  return false;
}

}  // namespace

int os_create_new(const std::string& path) {
  if (bad_path(path)) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void os_give_mode(int fd, const std::string& like) {
  // umask() can only be read by setting it: read once, on the first call,
  // which comes before the run starts any thread that creates files.
  static const mode_t process_umask = [] {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
  }();
  struct stat st;
  if (like.empty() || ::stat(like.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    (void)::fchmod(fd, 0666 & ~process_umask);
    return;
  }
  // The owner goes first, since giving a file away may clear its set-ID bits.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  (void)::fchmod(fd, st.st_mode & 07777);
}

long os_write(int fd, const void* data, std::size_t size) {
  return static_cast<long>(::write(fd, data, size));
}

int os_fsync(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int os_rename_replace(const std::string& from, const std::string& to) {
  if (bad_path(from) || bad_path(to)) return -1;
  // rename() swaps the name atomically within one file system, so a reader finds either the old
  // file or the new one.
  return std::rename(from.c_str(), to.c_str());
}

int os_can_replace(const std::string& path, bool) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  return 0;  // a rename replaces any other entry, whatever its mode
}

int os_unlink(const std::string& path) {
  if (bad_path(path)) return -1;
  return ::unlink(path.c_str());
}

int os_sync_directory(const std::string& directory) {
  if (bad_path(directory)) return -1;
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = os_fsync(fd);
  // close() may overwrite errno, so the flush's own error is kept across it.
  int saved = errno;
  ::close(fd);
  if (rc != 0 && saved == EINVAL) rc = 0;  // a file system that cannot sync directories
  errno = saved;
  return rc;
}

long os_process_id() { return static_cast<long>(::getpid()); }

void os_ignore_file_size_signal() { (void)::signal(SIGXFSZ, SIG_IGN); }

void os_kill_self() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached
}

}  // namespace quillbox
#endif
