#ifndef _WIN32
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace quillbox {

bool file_identity_of(int fd, FileIdentity& identity) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  identity.volume = static_cast<std::uint64_t>(st.st_dev);
  identity.file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace quillbox
#endif
