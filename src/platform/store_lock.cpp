/*
 * Takes and releases the exclusive lock through open_lock(), try_lock() and close_lock(), written
 * once for Windows and once for POSIX. lock_store() opens the handle once, then repeats try_lock()
 * on it until the lock is taken, an error other than busy comes or the deadline passes. The
 * helpers leave their reason in errno, where failed() picks it up. A handle of -1 means there is
 * nothing to release.
 */
#include "platform/store_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quillbox {
namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(20);

#ifdef _WIN32

bool open_lock(StoreLock& lock, const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += "QUILLBOX.LCK";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return false;
  }
  lock.handle = reinterpret_cast<std::intptr_t>(h);
  return true;
}

// True when taken; false with busy set when another holds it.
bool try_lock(StoreLock& lock, bool& busy) {
  OVERLAPPED at{};
  HANDLE h = reinterpret_cast<HANDLE>(lock.handle);
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  // Only a lock violation is worth another try; other errors end the wait at once.
  busy = GetLastError() == ERROR_LOCK_VIOLATION;
  errno = busy ? EWOULDBLOCK : EIO;
  return false;
}

void close_lock(StoreLock& lock) {
  CloseHandle(reinterpret_cast<HANDLE>(lock.handle));  // closing releases the lock
  lock.handle = -1;
}

#else

bool open_lock(StoreLock& lock, const std::string& directory) {
  int fd;
  do {
    fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  lock.handle = fd;
  return true;
}

bool try_lock(StoreLock& lock, bool& busy) {
  for (;;) {
    if (::flock(static_cast<int>(lock.handle), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    busy = errno == EWOULDBLOCK || errno == EAGAIN;
    return false;
  }
}

void close_lock(StoreLock& lock) {
  ::close(static_cast<int>(lock.handle));  // closing releases the lock
  lock.handle = -1;
}

#endif

}  // namespace

Status lock_store(StoreLock& lock, const std::string& directory, int wait_ms) {
  // A lock already held here goes first: its handle would otherwise be overwritten and never
  // closed, and on the same directory it would shut out the new one.
  unlock_store(lock);
  // c_str() would stop at the NUL and name a different directory.
  if (directory.find('\0') != std::string::npos) {
    errno = ENOENT;
    return failed(StatusCode::kLock, directory);
  }
  if (!open_lock(lock, directory)) return failed(StatusCode::kLock, directory);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    bool busy = false;
    if (try_lock(lock, busy)) return Status{};
    // Built before close_lock(), which may change errno.
    const Status status = failed(busy ? StatusCode::kBusy : StatusCode::kLock, directory);
    const auto now = std::chrono::steady_clock::now();
    if (!busy || now >= deadline) {
      close_lock(lock);
      return status;
    }
    // The last sleep is cut to the time left: with wait_ms 50 the tries come at about 0, 20, 40
    // and 50 ms.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kRetryEvery, deadline - now));
  }
}

StoreLock::StoreLock(StoreLock&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    unlock_store(*this);
    // The source is left at -1, so its destructor does not close the handle now owned here.
    handle = std::exchange(other.handle, -1);
  }
  return *this;
}

StoreLock::~StoreLock() { unlock_store(*this); }

void unlock_store(StoreLock& lock) {
  if (lock.handle != -1) close_lock(lock);
}

}  // namespace quillbox
