#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_identity.h"

namespace quillbox {

bool file_identity_of(int fd, FileIdentity& identity) {
  HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    errno = EIO;
    return false;
  }
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace quillbox
#endif
