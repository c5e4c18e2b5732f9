#include "platform/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/block_file.h"
#include "platform/read_file.h"

namespace quillbox {

namespace {

// Reads the file open as `fd` from its start to its end into `bytes`, room
// first made for `expected` of them; kTooLarge once more than `limit` are
// there (at most one byte past the limit is read: that byte tells it is
// over). On a failed read, `bytes` holds what was read before it.
Status read_to_end(int fd, const std::string& path, std::size_t expected, std::size_t limit,
                   std::string& bytes) {
  const std::size_t most = limit < SIZE_MAX ? limit + 1 : limit;
  bytes.resize(std::min(expected, limit) + 1);  // a file that grew is read to its end too
  std::size_t have = 0;
  Status status;
  for (;;) {
    if (have > limit) {
      errno = EFBIG;
      status = failed(StatusCode::kTooLarge, path);
      break;
    }
    if (have == bytes.size()) bytes.resize(std::min(2 * bytes.size(), most));
    const long n = block_file_read(fd, bytes.data() + have, bytes.size() - have,
                                   static_cast<std::int64_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      status = failed(StatusCode::kRead, path);
      break;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return status;
}

}  // namespace

Status read_whole_file(const std::string& path, std::size_t expected, std::string& bytes,
                       std::size_t limit) {
  ReadFile file;
  const Status opened = open_read_file(file, path, Readable::kRegularFile);
  if (!opened.ok()) return opened;
  const std::int64_t size = block_file_size(file.fd);
  if (size >= 0 && static_cast<std::uint64_t>(size) > limit) {
    errno = EFBIG;
    return failed(StatusCode::kTooLarge, path);
  }
  return read_to_end(file.fd, path, expected, limit, bytes);
}

Status read_whole_open_file(int fd, const std::string& path, std::string& bytes) {
  const std::int64_t size = block_file_size(fd);
  const Status read = read_to_end(
      fd, path, static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), SIZE_MAX, bytes);
  if (!read.ok()) bytes.clear();
  return read;
}

}  // namespace quillbox
