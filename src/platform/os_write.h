// The operating-system calls for writing files and replacing them, beside
// the reading calls of os.h.
//
// All functions keep the operating system's error in errno and return -1 on
// failure; none of them prints anything.
#pragma once

#include <cstddef>
#include <string>

namespace quillbox {

// Creates `path`, which must not exist yet, for writing. When `like` names
// an existing file, the new one takes its permission bits, and its owner and
// group as far as the process may set them (all of them as root; the group
// alone where the process belongs to it); what it may not set stays the
// process's own. On Windows it takes the hidden and system attributes.
int os_create_new(const std::string& path, const std::string& like);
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
// Ends this process at once, with no clean-up of any kind (tests only).
[[noreturn]] void os_kill_self();

}  // namespace quillbox
