#include "platform/store_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "platform/quiet_errors_windows.h"
#include "platform/windows_errors_windows.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quillbox {
namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(20);

#ifdef _WIN32

std::string lock_path(const std::string& directory) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + kStoreLockFileName;
}

// True when the lock file is open; false with busy set when another program
// holds the file itself without sharing it (it is waited for like a run).
//
// Runs share it for reading and writing only, never for deleting: while a
// run holds it, QUILLBOX.LCK can be neither renamed nor deleted (Windows
// refuses with a sharing violation), so that no second run can take a lock
// of a new file of that name while the first still holds the old one.
bool open_lock(StoreLock& lock, const std::string& directory, bool& busy) {
  QuietErrors quiet;
  HANDLE h = CreateFileA(lock_path(directory).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    busy = is_in_use(error);
    errno = errno_from(error);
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
  const DWORD error = GetLastError();
  busy = error == ERROR_LOCK_VIOLATION;
  errno = busy ? EWOULDBLOCK : errno_from(error);
  return false;
}

void close_lock(StoreLock& lock) {
  CloseHandle(reinterpret_cast<HANDLE>(lock.handle));  // closing releases the lock
  lock.handle = -1;
}

#else

std::string lock_path(const std::string& directory) { return directory; }

bool open_lock(StoreLock& lock, const std::string& directory, bool& busy) {
  busy = false;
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

#ifdef _WIN32
const char kStoreLockFileName[] = "QUILLBOX.LCK";
#else
const char kStoreLockFileName[] = "";
#endif

Status lock_store(StoreLock& lock, const std::string& directory, int wait_ms) {
  unlock_store(lock);
  if (directory.find('\0') != std::string::npos) {
    errno = ENOENT;
    return failed(StatusCode::kLock, directory);
  }
  const std::string path = lock_path(directory);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    bool busy = false;
    Status status;
    // Opened once, then tried again on the same handle while another run
    // holds the lock.
    if (lock.handle == -1 && !open_lock(lock, directory, busy)) {
      // A lock file that another program holds is in use, not locked by a
      // run: when the wait runs out, it is the file's own failure.
      status = failed(StatusCode::kLock, path);
    } else if (try_lock(lock, busy)) {
      return Status{};
    } else {
      status = failed(busy ? StatusCode::kBusy : StatusCode::kLock, path);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!busy || now >= deadline) {
      if (lock.handle != -1) close_lock(lock);
      return status;
    }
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
