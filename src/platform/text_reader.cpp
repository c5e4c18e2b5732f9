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
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// The high bit of each byte of `w` that may equal `c`: the lowest one set
// is the first that does (those above it may be false, never below).
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

// The first place from `from` on, before `stop`, that holds a CR, a Ctrl-Z
// or a NUL, the only bytes a line needs a decision for; `stop` when none
// does. Eight bytes at a time, and a word with no byte below 27 (nearly
// every word of text) at one test. `lf` is set when an LF may stand before
// the place (it may be a false alarm, never a miss).
std::size_t find_line_stop(const char* data, std::size_t from, std::size_t stop, bool& lf) {
  std::uint64_t lfs = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; from + 8 <= stop; from += 8) {
      std::uint64_t w;
      std::memcpy(&w, data + from, sizeof w);
      if (((w - kOnes * 27) & ~w & kHighs) == 0) continue;
      lfs |= bytes_equal(w, '\n');
      const std::uint64_t hit = bytes_equal(w, 0) | bytes_equal(w, '\r') | bytes_equal(w, 26);
      if (hit != 0) {
        lf = lfs != 0;
        return from + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
      }
    }
  }
  for (; from < stop && data[from] != '\r' && data[from] != 26 && data[from] != '\0'; ++from) {
    lfs |= data[from] == '\n';
  }
  lf = lfs != 0;
  return from;
}

// The first byte at or after i (before n) that is not a NUL, else n: a log
// padded with NULs is passed over four words at a time.
std::size_t past_nuls(const char* b, std::size_t i, std::size_t n) {
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, b + i, 32);
    if ((w[0] | w[1] | w[2] | w[3]) != 0) break;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, b + i, 8);
    if (w != 0) break;
  }
  while (i < n && b[i] == 0) ++i;
  return i;
}

// Notes the first LF among data[from, to), characters of a line, unless one
// was noted before.
void note_lf(TextReader& r, std::size_t from, std::size_t to) {
  if (r.met.stray_lf >= 0) return;
  const void* lf = std::memchr(r.data + from, '\n', to - from);
  if (lf != nullptr) {
    r.met.stray_lf = r.base + (static_cast<const char*>(lf) - r.data);
  }
}

void end_at_ctrl_z(TextReader& r, std::size_t at) {
  r.ended = true;
  r.met.ctrl_z = r.base + static_cast<std::int64_t>(at);
}

// Feeds the reader the file's next block once the one at hand is taken; a
// failed read ends the bytes as the end of the file would.
void fill_from_file(TextReader& r) {
  long n = 0;
  do {
    n = os_read(r.file.fd, r.block.data(), r.block.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) r.status = failed(StatusCode::kRead, r.path);
  reader_feed(r, r.block.data(), n > 0 ? static_cast<std::size_t>(n) : 0, n <= 0);
}

// Hands out the line in `line`, which ended at a CR line end or not.
ReadStep line_done(TextReader& r, bool at_cr) {
  r.prev_lone_lf = false;
  r.continuing = false;
  r.in_line = false;
  r.after_cr = at_cr;
  ++r.lines_read;
  return ReadStep::kLine;
}

// Hands out a piece that filled the limit.
ReadStep piece_done(TextReader& r, std::size_t at) {
  r.pos = at;
  r.piece_full = true;
  r.in_line = false;
  r.after_cr = false;
  ++r.lines_read;
  return ReadStep::kLine;
}

// Goes on with the line in `line` from r.pos to its end, or to the end of
// the bytes at hand.
ReadStep read_on(TextReader& r) {
  std::string& line = r.line;
  const char* data = r.data;
  std::size_t i = r.pos;
  const std::size_t end = r.len;
  while (i < end) {
    // The bytes up to the next CR, Ctrl-Z or NUL go into the line in one
    // piece; only those three need a decision.
    const std::size_t stop = std::min(end, i + (kMaxLineLength - line.size()));
    bool lf = false;
    std::size_t j = find_line_stop(data, i, stop, lf);
    if (j > i) {
      if (lf) note_lf(r, i, j);
      line.append(data + i, j - i);
      r.prev_lone_lf = (data[j - 1] == '\n');
      i = j;
      if (line.size() == kMaxLineLength) return piece_done(r, i);
      if (i == end) break;
    }
    const char c = data[i];
    if (c == '\r') {
      if (!r.prev_lone_lf) {
        r.pos = i + 1;
        r.skip_lf = true;
        return line_done(r, true);
      }
      line.push_back(c);
      r.prev_lone_lf = false;
      ++i;
      if (line.size() == kMaxLineLength) return piece_done(r, i);
    } else if (c == 26) {
      r.pos = i;
      end_at_ctrl_z(r, i);
      return line_done(r, false);
    } else {
      i = past_nuls(data, i, end);
    }
  }
  r.pos = i;
  if (!r.last) return ReadStep::kMore;
  r.ended = true;
  return line_done(r, false);
}

}  // namespace

ReadStep reader_settle(TextReader& r) {
  for (;;) {
    if (r.ended) return ReadStep::kEnd;
    if (r.pos == r.len) {
      if (!r.last) return ReadStep::kMore;
      r.ended = true;
      return ReadStep::kEnd;
    }
    const char c = r.data[r.pos];
    if (c == '\0') {
      r.pos = past_nuls(r.data, r.pos, r.len);
      continue;
    }
    if (c == 26) {
      end_at_ctrl_z(r, r.pos);
      return ReadStep::kEnd;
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
        r.after_cr = true;
        continue;
      }
      // The line goes on in the next piece.
      if (!r.continuing) ++r.cut_lines;
      r.continuing = true;
    }
    return ReadStep::kLine;
  }
}

ReadStep reader_next(TextReader& r) {
  if (!r.in_line) {
    const ReadStep settled = reader_settle(r);
    if (settled != ReadStep::kLine) return settled;
    r.line.clear();
    r.in_line = true;
    // Nearly every line lies whole in the bytes at hand and ends at a CR
    // that is a line end (not after a lone LF), before any NUL or Ctrl-Z
    // and short of the piece limit: it is taken at once, with the LF after
    // its CR when that is at hand too. Anything else goes the long way from
    // the first byte that needs a decision, which gives the same for such a
    // line.
    const char* data = r.data;
    const std::size_t start = r.pos;
    const std::size_t stop = std::min(r.len, start + kMaxLineLength);
    bool lf = false;
    std::size_t j = find_line_stop(data, start, stop, lf);
    const bool after_lone_lf = j > start ? data[j - 1] == '\n' : r.prev_lone_lf;
    if (j < stop && data[j] == '\r' && !after_lone_lf) {
      if (lf) note_lf(r, start, j);
      r.line.assign(data + start, j - start);
      ++j;
      if (j < r.len && data[j] == '\n') {
        ++j;
      } else {
        r.skip_lf = true;
      }
      r.pos = j;
      return line_done(r, true);
    }
    if (lf) note_lf(r, start, j);
    r.line.assign(data + start, j - start);
    if (j > start) r.prev_lone_lf = data[j - 1] == '\n';
    r.pos = j;
    if (r.line.size() == kMaxLineLength) return piece_done(r, j);
  }
  return read_on(r);
}

Status open_reader(TextReader& reader, const std::string& path, const std::string& shown_name) {
  reader = TextReader{};
  reader.shown_name = shown_name;
  reader.path = path;
  const Status opened = open_read_file(reader.file, path, Readable::kRegularFile);
  if (!opened.ok()) return opened;
  reader.block.resize(kBlockSize);
  reader.data = reader.block.data();
  return Status{};
}

void open_reader_memory(TextReader& reader, std::string_view data, const std::string& shown_name) {
  reader = TextReader{};
  reader.shown_name = shown_name;
  reader.data = data.data();
  reader.len = data.size();
  reader.last = true;
}

void open_reader_blocks(TextReader& reader, const std::string& shown_name, std::int64_t offset,
                        bool after_line_end) {
  std::string line = std::move(reader.line);  // its room is kept for the next lines
  reader = TextReader{};
  reader.line = std::move(line);
  reader.shown_name = shown_name;
  reader.base = offset;
  reader.skip_lf = after_line_end;
  reader.after_cr = after_line_end;
}

void reader_feed(TextReader& reader, const char* bytes, std::size_t size, bool last) {
  reader.base += static_cast<std::int64_t>(reader.len);
  reader.data = bytes;
  reader.pos = 0;
  reader.len = size;
  reader.last = last;
}

bool reader_at_end(TextReader& reader) {
  for (;;) {
    const ReadStep step = reader_settle(reader);
    if (step != ReadStep::kMore) return step == ReadStep::kEnd;
    fill_from_file(reader);
  }
}

bool read_line(TextReader& reader, std::string& line) {
  for (;;) {
    const ReadStep step = reader_next(reader);
    if (step == ReadStep::kLine) {
      line.swap(reader.line);
      return true;
    }
    if (step == ReadStep::kEnd) {
      line.clear();
      return false;
    }
    fill_from_file(reader);
  }
}

void close_reader(TextReader& reader) { reader.file = ReadFile{}; }

}  // namespace quillbox
