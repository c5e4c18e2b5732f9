// Who the process is, who may write a directory, and taking on another
// user's identity for good: what a run by root needs so that no other user
// can turn it against the system.
//
// All functions keep the operating system's error in errno and return false
// on failure; none of them prints anything. On Windows no process is root
// here: os_running_as_root() is false and the rest is never needed.
#pragma once

#include <string>

namespace quillbox {

// True when the process's effective user is root.
bool os_running_as_root();

// Who besides root may write a directory.
struct DirectoryWriters {
  bool others = false;      // its owner is not root, or it has group or other write bits
  unsigned long owner = 0;  // its owner's user id
  unsigned long group = 0;  // its group's id
};
// The writers of the directory `path` (followed through links); false when
// it cannot be looked at.
bool os_directory_writers(const std::string& path, DirectoryWriters& writers);

// Becomes the user `uid` for good, in this order: that user's groups (from
// the system's user and group files; `gid` alone for a user not in them),
// its group (its own, else `gid`), then the user; and checks that each took
// and that root cannot be taken back. False, with errno (EPERM where a check
// failed), when any of it fails: the process may then be half changed and
// must not go on.
bool os_become_user(unsigned long uid, unsigned long gid);

}  // namespace quillbox
