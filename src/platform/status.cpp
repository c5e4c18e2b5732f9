#include "platform/status.h"

#include <cerrno>

namespace quillbox {

Status failed(StatusCode code, const std::string& path) {
  const int error = errno;
  return Status{code, error != 0 ? error : EIO, path};
}

Status not_regular(const std::string& path, FileType type) {
  return Status{StatusCode::kNotRegular, EINVAL, path, type};
}

}  // namespace quillbox
