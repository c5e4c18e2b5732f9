// Reading a whole file into memory at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace quillbox {

// The whole regular file at `path` into `bytes`, read to its end even when
// it has grown (`expected`: its size as far as the caller knows, to make
// room). kOpen or kRead, with the system's reason, when it cannot be read;
// kNotRegular when it is not a regular file (read_file.h); kTooLarge when it
// holds more than `limit` bytes, of which no more than that are read;
// `bytes` is then unspecified. Nothing is printed.
Status read_whole_file(const std::string& path, std::size_t expected, std::string& bytes,
                       std::size_t limit = SIZE_MAX);

// The same for the file already open as `fd` (`path` names it in the
// Status), read from its start at given offsets, so that the descriptor's
// own position is left where it was.
Status read_whole_open_file(int fd, const std::string& path, std::string& bytes);

}  // namespace quillbox
