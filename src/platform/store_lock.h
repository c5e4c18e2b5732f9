// One run at a time: an exclusive lock on the BBS directory, held from the
// reading of QUILLBOX.DAT to the replacing of the run's files.
//
// On POSIX the lock is an advisory flock() on the directory itself: it needs
// no lock file (nothing to leave behind or to remove, and a read-only
// directory can still be locked, so the run reaches the step that tells what
// cannot be written), and the kernel drops it when the process ends, however
// it ends. flock() locks belong to an open file description, so two runs in
// one process, each with its own StoreLock, shut each other out as two
// processes do. On Windows the lock is a LockFileEx() lock on the file
// QUILLBOX.LCK in the directory, since a directory cannot be locked there.
// That file stays in the directory; while a run holds it, it can be neither
// renamed nor deleted, and it may be deleted when no run is going.
//
// lock_store() tries again every few milliseconds until `wait_ms` have
// passed. It reports ok when the lock is held, kBusy when another run still
// held it when the wait ran out, and kLock when the directory could not be
// locked at all, with the system's reason; `path` is the directory, or on
// Windows the lock file. A lock file that another program holds open is
// waited for as a busy lock; when the wait runs out it is kLock with EBUSY. The
// caller releases the lock with unlock_store(); a StoreLock that was never
// taken may be unlocked too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace quillbox {

// A lock is let go when its StoreLock goes (or by unlock_store() before).
// Locks move; they do not copy.
struct StoreLock {
  StoreLock() = default;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&& other) noexcept;
  ~StoreLock();

  std::intptr_t handle = -1;  // the locked descriptor (or Windows handle); -1 when not held
};

// The name of the file that holds the lock in the directory: QUILLBOX.LCK on
// Windows, empty where the directory itself is locked.
extern const char kStoreLockFileName[];

Status lock_store(StoreLock& lock, const std::string& directory, int wait_ms);
void unlock_store(StoreLock& lock);

}  // namespace quillbox
