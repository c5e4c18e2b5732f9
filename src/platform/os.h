// The few operating-system calls the program makes, behind one small set of
// functions so that the rest of the code does not depend on the platform.
//
// All functions keep the operating system's error in errno and return -1 (or
// false) on failure; none of them prints anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillbox {

// Opens `path` for reading without waiting on it (a pipe with no writer
// yet, a device); reads of it then wait as usual. A directory is EISDIR.
int os_open_read(const std::string& path);
long os_read(int fd, void* buffer, std::size_t size);
int os_close(int fd);

enum class EntryKind { kMissing, kFile, kDirectory, kOther };
// What `path` names, following links. kMissing only when nothing has that
// name (or a directory part is not there); an entry that cannot be looked at
// (no permission, an I/O error) is kOther, with the error in errno.
EntryKind os_entry_kind(const std::string& path);

// The target written in the symbolic link `path`, as written there; false
// with EINVAL when `path` is not a symbolic link, ENOENT when it names nothing.
bool os_read_link(const std::string& path, std::string& target);

// The names in a directory (without "." and ".."); false, with the error in
// errno and no names, when it cannot be opened or read to its end.
bool os_list_directory(const std::string& path, std::vector<std::string>& names);

// True when `name` is an absolute path on this platform.
bool os_is_absolute(const std::string& name);

// The separator that joins a directory and a name. File names may use "\"
// as well on every platform, since the BBS's own names are DOS names.
char os_separator();

// Hands memory the program has freed back to the operating system, where
// the allocator would otherwise keep it (as glibc does in each scan
// thread's arena), so that it no longer counts as resident.
void os_release_free_memory();

}  // namespace quillbox
