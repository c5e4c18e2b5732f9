// The operating-system calls for writing files and replacing them, beside
// the reading calls of os.h.
//
// All functions keep the operating system's error in errno and return -1 on
// failure; none of them prints anything.
#pragma once

#include <cstddef>
#include <string>

namespace quillbox {

// Creates `path`, which must not exist yet, for writing, with the mode 0600
// given in the creating call itself: until os_give_mode() no one but the
// process's own user can open it.
int os_create_new(const std::string& path);
// Gives the new file `fd` its owner and group, then its permission bits:
// those of `like` when it names an existing regular file, the owner and
// group as far as the process may set them (all of them as root; the group
// alone where the process belongs to it; what it may not set stays the
// process's own); otherwise 0666 less the process's umask, as a file
// created plainly would have. On Windows it gives the new file the hidden
// and system attributes of `like`. Best effort: the content matters.
void os_give_mode(int fd, const std::string& like);
long os_write(int fd, const void* data, std::size_t size);
// Flushes the file's data to the disk.
int os_fsync(int fd);
// 0 when a rename may put a new file in the place of `path`: nothing has that
// name yet, or a file does that may be replaced. -1 otherwise, with errno:
// EISDIR for a directory; on Windows also EBUSY for a file that another
// program holds (after the wait for a file in use), EROFS for a read-only
// one when `read_only_refused`, or the reason it cannot be looked at.
int os_can_replace(const std::string& path, bool read_only_refused);
// Puts `from` in the place of `to` in one step, replacing `to` if it exists.
// On Windows the new file keeps the read-only attribute of the one it replaces.
int os_rename_replace(const std::string& from, const std::string& to);
int os_unlink(const std::string& path);
// Flushes a directory's entries (the names just renamed) to the disk.
int os_sync_directory(const std::string& directory);
long os_process_id();
// Makes a write past the process's file-size limit (RLIMIT_FSIZE) fail with
// EFBIG, as a full disk fails one, instead of killing the process with
// SIGXFSZ before it can remove its temporary files. Nothing on Windows.
void os_ignore_file_size_signal();
// Ends this process at once, with no clean-up of any kind (tests only).
[[noreturn]] void os_kill_self();

}  // namespace quillbox
