// Reading a whole file into memory at once.
#pragma once

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace quillbox {

// The whole file at `path` into `bytes`, read to its end even when it has
// grown (`expected`: its size as far as the caller knows, to make room).
// kOpen or kRead, with the system's reason, when it cannot be read; `bytes`
// is then unspecified. Nothing is printed.
Status read_whole_file(const std::string& path, std::size_t expected, std::string& bytes);

}  // namespace quillbox
