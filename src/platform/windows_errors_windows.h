// Windows only: a Win32 error as the errno that the rest of the program
// words, and the short wait for a file that another program holds.
//
// errno_from() keeps each error's own meaning: "not there" (ENOENT) only for
// a name or a path that does not exist, "in use" (EBUSY) for a sharing or
// lock violation, "permission denied" (EACCES) only for a real refusal.
//
// A backup tool, a virus scanner or a BBS node showing a bulletin holds a
// file open for a moment; Windows then refuses to open, replace or delete it
// with a sharing or lock violation. Such a call is tried again, with short
// pauses, for kInUseWaitMs in all:
//
//   InUseWait wait;
//   while (!call() && wait_while_in_use(wait, GetLastError())) {}
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace quillbox {

inline int errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_READY:
      return ENXIO;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;  // a disk, network or device error
  }
}

// The program's own wait for a file in use: three seconds in all, tried
// again every 50 milliseconds.
inline constexpr int kInUseWaitMs = 3000;
inline constexpr int kInUsePauseMs = 50;

struct InUseWait {
  std::chrono::steady_clock::time_point deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kInUseWaitMs);
};

inline bool is_in_use(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// True, after a short pause, when `error` says another program holds the
// file and the wait has time left: the caller then tries again.
inline bool wait_while_in_use(const InUseWait& wait, DWORD error) {
  if (!is_in_use(error) || std::chrono::steady_clock::now() >= wait.deadline) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(kInUsePauseMs));
  return true;
}

}  // namespace quillbox
#endif
