#include "scan/log_part.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/block_file.h"
#include "platform/os.h"
#include "platform/read_file.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';

// The open log, closed on every way out.
struct OpenLog {
  ReadFile file;
  std::int64_t size = -1;
  const std::string& shown_name;
  std::vector<char> block;

  OpenLog(const std::string& path, const std::string& name) : shown_name(name) {
    const Status opened = open_read_file(file, path);
    if (!opened.ok()) throw cannot_use(shown_name, opened);
    size = block_file_size(file.fd);
  }

  // The bytes [at, at + count), count <= kBlock; fewer only at the end of the file.
  std::string_view read(std::uint64_t at, std::size_t count) {
    block.resize(kBlock);
    std::size_t have = 0;
    while (have < count) {
      long n = block_file_read(file.fd, block.data() + have, count - have,
                               static_cast<std::int64_t>(at + have));
      if (n < 0) throw cannot_read(shown_name, errno);
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    return {block.data(), have};
  }

  char byte_at(std::uint64_t at) {
    std::string_view b = read(at, 1);
    if (b.empty()) throw cannot_read(shown_name, EIO);  // the log shrank under us
    return b[0];
  }
};

std::uint64_t size_of(OpenLog& log) {
  if (log.size < 0) {
    throw RunStop{
        kExitIoError,
        {"(" + log.shown_name + ") is not a regular file: it cannot be counted in parts."}};
  }
  return static_cast<std::uint64_t>(log.size);
}

// Adds the bytes [from, to) to `hash`.
void add_range(OpenLog& log, std::uint64_t from, std::uint64_t to, FingerprintStream& hash) {
  while (from < to) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, to - from));
    std::string_view b = log.read(from, want);
    if (b.size() != want) throw cannot_read(log.shown_name, EIO);
    fingerprint_add(hash, b);
    from += want;
  }
}

// The end of the last certain line end in [begin, size), or `begin` when
// there is none.
std::uint64_t last_certain_line_end(OpenLog& log, std::uint64_t begin, std::uint64_t size) {
  std::uint64_t hi = size;
  while (hi > begin) {
    std::uint64_t lo = hi - std::min<std::uint64_t>(kBlock - 2, hi - begin);
    // One byte before and one after the stretch, where there are any.
    std::uint64_t first = lo > 0 ? lo - 1 : 0;
    std::uint64_t last = std::min(size, hi + 1);
    std::string_view b = log.read(first, static_cast<std::size_t>(last - first));
    if (b.size() != last - first) throw cannot_read(log.shown_name, EIO);
    for (std::uint64_t i = hi; i-- > lo;) {
      if (b[i - first] != kCr || i + 1 >= size) continue;
      if (i > 0 && (b[i - 1 - first] == kLf || b[i - 1 - first] == '\0')) continue;
      char next = b[i + 1 - first];
      if (next == '\0') continue;
      return next == kLf ? i + 2 : i + 1;
    }
    hi = lo;
  }
  return begin;
}

// Hashes the log from `from` on into `hash`, which holds the bytes before
// it, and gives the end of the counted part: directly after the first Ctrl-Z
// at or after `from`, else `end` (at or after `from`). `hash` then holds the
// bytes before that end.
std::uint64_t hash_to_end(OpenLog& log, std::uint64_t from, std::uint64_t end, std::uint64_t size,
                          FingerprintStream& hash) {
  // Past `end` the bytes are hashed on only in case a Ctrl-Z comes later;
  // the stream as it stood at `end` is kept.
  FingerprintStream at_end;
  bool kept = false;
  std::uint64_t at = from;
  while (at < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
    std::string_view b = log.read(at, want);
    if (b.size() != want) throw cannot_read(log.shown_name, EIO);
    std::size_t stop = b.find(kCtrlZ);
    if (!kept && end < at + want && (stop == std::string_view::npos || end <= at + stop)) {
      fingerprint_add(hash, b.substr(0, static_cast<std::size_t>(end - at)));
      fingerprint_copy(hash, at_end);
      kept = true;
      b = b.substr(static_cast<std::size_t>(end - at));
      stop = b.find(kCtrlZ);
      at = end;
    }
    if (stop != std::string_view::npos) {
      fingerprint_add(hash, b.substr(0, stop + 1));
      return at + stop + 1;
    }
    fingerprint_add(hash, b);
    at += b.size();
  }
  if (kept) fingerprint_copy(at_end, hash);
  return end;
}

}  // namespace

LogPart new_log_part(const std::string& path, const std::string& shown_name,
                     const LogMark* before) {
  OpenLog log(path, shown_name);
  const std::uint64_t size = size_of(log);
  LogPart part;
  FingerprintStream hash;
  if (before != nullptr && before->bytes <= size) {
    add_range(log, 0, before->bytes, hash);
    if (fingerprint_now(hash) == before->fingerprint) {
      part.goes_on = true;
      part.counted_before = before->bytes;
    } else {
      fingerprint_restart(hash);
    }
  }
  const std::uint64_t from = part.counted_before;
  part.begin = from;
  part.end = from;
  part.mark = LogMark{from, fingerprint_now(hash)};
  if (from > 0) {
    char last = log.byte_at(from - 1);
    if (last == kCtrlZ) return part;  // the log has ended
    if (last == kCr) {
      // NULs are dropped; an LF after them belongs to the counted line end.
      std::uint64_t at = from;
      while (at < size && log.byte_at(at) == '\0') ++at;
      if (at == size) {
        part.waiting = size - from;
        return part;  // nothing certain yet
      }
      if (log.byte_at(at) == kLf) part.begin = at + 1;
    }
  }
  const std::uint64_t end = last_certain_line_end(log, part.begin, size);
  part.end = hash_to_end(log, from, end, size, hash);
  part.mark = LogMark{part.end, fingerprint_now(hash)};
  if (part.end == end) part.waiting = size - end;  // no Ctrl-Z ended the log
  return part;
}

LogMark whole_log_mark(const std::string& path, const std::string& shown_name, std::uint64_t size) {
  OpenLog log(path, shown_name);
  const std::uint64_t now = size_of(log);
  if (now < size) throw cannot_read(shown_name, EIO);  // the log shrank since it was counted
  FingerprintStream hash;
  std::uint64_t end = hash_to_end(log, 0, size, size, hash);
  return LogMark{end, fingerprint_now(hash)};
}

std::int64_t log_size(const std::string& path, const std::string& shown_name) {
  // Opening a pipe would take its writer, and the scan that opens it next
  // would wait for another.
  if (os_entry_kind(path) != EntryKind::kFile) return -1;
  OpenLog log(path, shown_name);
  return log.size;
}

}  // namespace quillbox
