#include "platform/text_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os.h"

namespace quillbox {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

// The first place from `from` on, before `stop`, that holds a CR, a Ctrl-Z
// or a NUL, the only bytes a line needs a decision for; `stop` when none
// does. Eight bytes at a time: in each test word the lowest flagged byte is
// the first that matches (flags above it may be false, never below).
std::size_t find_line_stop(const char* data, std::size_t from, std::size_t stop) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (; from + 8 <= stop; from += 8) {
      std::uint64_t w;
      std::memcpy(&w, data + from, sizeof w);
      const std::uint64_t cr = w ^ (kOnes * '\r');
      const std::uint64_t ctrl_z = w ^ (kOnes * 26);
      const std::uint64_t hit =
          (((w - kOnes) & ~w) | ((cr - kOnes) & ~cr) | ((ctrl_z - kOnes) & ~ctrl_z)) & kHighs;
      if (hit != 0) return from + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  while (from < stop && data[from] != '\r' && data[from] != 26 && data[from] != '\0') ++from;
  return from;
}

// Refills the block when it is used up. False when no byte is left.
bool fill(TextReader& r) {
  if (r.pos < r.len) return true;
  if (r.file.fd < 0 || r.source_done) {
    r.source_done = true;
    return false;
  }
  r.pos = 0;
  r.len = 0;
  for (;;) {
    long n = os_read(r.file.fd, r.block.data(), r.block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      r.status = failed(StatusCode::kRead, r.path);
      r.source_done = true;
      return false;
    }
    if (n == 0) {
      r.source_done = true;
      return false;
    }
    r.len = static_cast<std::size_t>(n);
    return true;
  }
}

// Moves past NUL bytes (and, after a CR line end, one LF). False at the end.
bool settle(TextReader& r) {
  if (r.ended) return false;
  for (;;) {
    if (!fill(r)) {
      r.ended = true;
      return false;
    }
    char c = r.block[r.pos];
    if (c == '\0') {
      ++r.pos;
      continue;
    }
    if (c == 26) {
      r.ended = true;
      return false;
    }
    if (r.skip_lf) {
      r.skip_lf = false;
      if (c == '\n') {
        ++r.pos;
        continue;
      }
    }
    if (r.piece_full) {
      // A line that filled the limit exactly: its CR line end is still
      // unread and belongs to it, not to an empty line after it.
      r.piece_full = false;
      if (c == '\r' && !r.prev_lone_lf) {
        ++r.pos;
        r.skip_lf = true;
        r.continuing = false;
        continue;
      }
      // The line goes on in the next piece.
      if (!r.continuing) ++r.cut_lines;
      r.continuing = true;
    }
    return true;
  }
}

}  // namespace

Status open_reader(TextReader& reader, const std::string& path, const std::string& shown_name) {
  reader = TextReader{};
  reader.shown_name = shown_name;
  reader.path = path;
  const Status opened = open_read_file(reader.file, path, Readable::kRegularFile);
  if (!opened.ok()) return opened;
  reader.block.resize(kBlockSize);
  return Status{};
}

void open_reader_memory(TextReader& reader, std::string_view data, const std::string& shown_name) {
  reader = TextReader{};
  reader.shown_name = shown_name;
  reader.block.assign(data.begin(), data.end());
  reader.len = data.size();
  reader.source_done = true;
}

bool reader_at_end(TextReader& reader) { return !settle(reader); }

bool read_line(TextReader& r, std::string& line) {
  line.clear();
  if (!settle(r)) return false;
  // Nearly every line lies whole in the block and ends at a CR that is a
  // line end (not after a lone LF), before any NUL or Ctrl-Z and short of
  // the piece limit: it is taken at once, with the LF after its CR when
  // that is in the block too. Anything else goes the long way below, which
  // gives the same for such a line.
  {
    const char* data = r.block.data();
    const std::size_t start = r.pos;
    const std::size_t stop = std::min(r.len, start + kMaxLineLength);
    std::size_t j = find_line_stop(data, start, stop);
    const bool after_lone_lf = j > start ? data[j - 1] == '\n' : r.prev_lone_lf;
    if (j < stop && data[j] == '\r' && !after_lone_lf && j - start < kMaxLineLength) {
      line.assign(data + start, j - start);
      ++j;
      if (j < r.len && data[j] == '\n') {
        ++j;
      } else {
        r.skip_lf = true;
      }
      r.pos = j;
      r.prev_lone_lf = false;
      r.continuing = false;
      ++r.lines_read;
      return true;
    }
  }
  for (;;) {
    if (!fill(r)) {
      r.ended = true;
      break;
    }
    const char* data = r.block.data();
    std::size_t i = r.pos;
    const std::size_t end = r.len;
    bool line_done = false;
    while (i < end) {
      // The bytes up to the next CR, Ctrl-Z or NUL go into the line in one
      // piece; only those three need a decision.
      const std::size_t stop = std::min(end, i + (kMaxLineLength - line.size()));
      std::size_t j = find_line_stop(data, i, stop);
      if (j > i) {
        line.append(data + i, j - i);
        r.prev_lone_lf = (data[j - 1] == '\n');
        i = j;
        if (line.size() == kMaxLineLength) {
          r.pos = i;
          r.piece_full = true;
          ++r.lines_read;
          return true;
        }
        if (i == end) break;
      }
      char c = data[i];
      if (c == '\r') {
        if (!r.prev_lone_lf) {
          ++i;
          r.skip_lf = true;
          line_done = true;
          break;
        }
        line.push_back(c);
        r.prev_lone_lf = false;
      } else if (c == 26) {
        r.ended = true;
        line_done = true;
        break;
      }  // else a NUL, dropped
      ++i;
      if (line.size() == kMaxLineLength) {
        r.pos = i;
        r.piece_full = true;
        ++r.lines_read;
        return true;
      }
    }
    r.pos = i;
    if (line_done) break;
  }
  r.prev_lone_lf = false;
  r.continuing = false;
  ++r.lines_read;
  return true;
}

void close_reader(TextReader& reader) { reader.file = ReadFile{}; }

}  // namespace quillbox
