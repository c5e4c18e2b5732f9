// Windows has no root that runs in another user's directory as this layer
// means it: nothing to check and nothing to become.
#ifdef _WIN32
#include <cerrno>

#include "platform/identity.h"

namespace quillbox {

bool os_running_as_root() { return false; }

bool os_directory_writers(const std::string&, DirectoryWriters& writers) {
  writers = DirectoryWriters{};
  return true;
}

bool os_become_user(unsigned long, unsigned long) {
  errno = ENOSYS;
  return false;
}

}  // namespace quillbox
#endif
