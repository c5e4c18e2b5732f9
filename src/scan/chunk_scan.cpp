#include "scan/chunk_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_file.h"
#include "platform/text_reader.h"
#include "scan/line_shape.h"
#include "scan/scanner.h"

namespace quillbox {
namespace {

// The two texts, and where the E that next_event() stops at stands in each.
constexpr std::string_view kJoinedText = "CONFERENCE JOINED";
constexpr std::size_t kJoinedE = 9;
constexpr std::string_view kLeftText = "MESSAGE LEFT";
constexpr std::size_t kLeftE = 6;

long read_source(const ScanSource& src, unsigned char* into, std::size_t size, std::int64_t offset) {
  if (src.memory != nullptr) {
    if (offset >= src.memory_size) return 0;
    std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), src.memory_size - offset));
    std::memcpy(into, src.memory + offset, n);
    return static_cast<long>(n);
  }
  if (src.seekable) return block_file_read(src.fd, into, size, offset);
  return block_file_read_next(src.fd, into, size);
}

// The exact line rules, one byte at a time, for the lines the fast path
// leaves alone. Mirrors the plain text reader state for state.
struct LineMachine {
  bool skip_lf = false;       // the last line ended at CR: an LF next belongs to it
  bool prev_lone_lf = false;  // the last character taken was a lone LF
  bool in_piece = false;      // a line (or a piece of a long one) is being read
  bool emitted = false;       // it has handed out a line since the fast path left
  std::string piece;
};

struct Scan {
  const ScanSource& src;
  const ChunkJob& job;
  ChunkResult& out;
  std::size_t block = 0;         // bytes read at a time
  // The buffer: room for a carried line, then the block that each read
  // fills (at a page-aligned place, where the copy from the file is
  // fastest), then padding for next_event().
  std::vector<unsigned char> storage{};
  unsigned char* read_at = nullptr;
  unsigned char* data = nullptr;  // the first byte held: a carried line, then the block
  std::size_t n = 0;              // bytes held from `data` on
  std::int64_t next_read = 0;    // offset of the next byte to read
  bool source_done = false;      // no more bytes belong to the stretch
  bool stopped = false;          // a read failed, the table is full, or the stretch is abandoned
  std::size_t carried_plain = 0; // the line carried to the buffer's start holds no CR before this
  std::string cleaned{};
  std::string name{};
  std::vector<char> name_room{};  // a name cut by the fast path, with slack after it
  LineMachine machine{};
};

// Keeps the bytes from `keep_from` on at the front of the buffer and reads
// the next block behind them.
void refill(Scan& s, std::size_t keep_from) {
  s.carried_plain = 0;
  std::size_t carry = s.n - keep_from;
  std::memmove(s.read_at - carry, s.data + keep_from, carry);
  s.data = s.read_at - carry;
  s.n = carry;
  if (s.source_done) return;
  if (s.job.first_ctrl_z != nullptr &&
      s.job.first_ctrl_z->load(std::memory_order_relaxed) < s.job.index) {
    s.out.abandoned = true;
    s.stopped = true;
    return;
  }
  std::size_t want = s.block;
  if (s.job.end >= 0) {
    want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(want), s.job.end - s.next_read));
  }
  long got = want == 0 ? 0 : read_source(s.src, s.read_at, want, s.next_read);
  if (got < 0) {
    s.out.read_error = errno != 0 ? errno : EIO;
    s.stopped = true;
    return;
  }
  if (got == 0) {
    s.source_done = true;
    return;
  }
  s.n += static_cast<std::size_t>(got);
  s.next_read += got;
}

void count_event(Scan& s, LineEvent event, const char* name, std::size_t size) {
  if (event == LineEvent::kJoin) chunk_tally(s.out.tallies, name, size, TallyKind::kJoin);
  if (event == LineEvent::kMessage) chunk_tally(s.out.tallies, name, size, TallyKind::kMessage);
  if (s.out.tallies.entries.size() > kMaxTallies) {
    s.out.full = true;
    s.stopped = true;
  }
}

void count_piece(Scan& s) {
  LineMachine& m = s.machine;
  std::string_view trimmed = std::string_view(m.piece);
  std::size_t start = 0;
  std::size_t end = trimmed.size();
  while (start < end && trimmed[start] == ' ') ++start;
  while (end > start && trimmed[end - 1] == ' ') --end;
  s.cleaned.assign(trimmed.substr(start, end - start));
  for (char& c : s.cleaned) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  LineEvent event = classify_cleaned_line(s.cleaned, s.name);
  std::memcpy(s.name_room.data(), s.name.data(), s.name.size());
  count_event(s, event, s.name_room.data(), s.name.size());
  m.emitted = true;
}

enum class MachineStop { kNeedMore, kHandBack, kCtrlZ, kStopped };

// Feeds the machine from `from` on. At kHandBack, `at` is a line start from
// which the fast path may go on.
MachineStop feed_machine(Scan& s, std::size_t from, std::size_t& at) {
  LineMachine& m = s.machine;
  const unsigned char* b = s.data;
  std::size_t i = from;
  while (i < s.n) {
    unsigned char c = b[i];
    if (!m.in_piece) {
      if (c == 0) {
        ++i;
        continue;
      }
      if (c == 26) return MachineStop::kCtrlZ;
      if (m.skip_lf) {
        m.skip_lf = false;
        if (c == '\n') {
          ++i;
          continue;
        }
      }
      if (m.emitted && !m.prev_lone_lf) {
        at = i;
        return MachineStop::kHandBack;
      }
      m.in_piece = true;
      m.piece.clear();
    }
    if (c == '\r') {
      if (!m.prev_lone_lf) {
        m.in_piece = false;
        m.skip_lf = true;
        count_piece(s);
        if (s.stopped) return MachineStop::kStopped;
        ++i;
        continue;
      }
      m.piece.push_back('\r');
      m.prev_lone_lf = false;
    } else if (c == 26) {
      m.in_piece = false;
      count_piece(s);
      return s.stopped ? MachineStop::kStopped : MachineStop::kCtrlZ;
    } else if (c != 0) {
      m.piece.push_back(static_cast<char>(c));
      m.prev_lone_lf = (c == '\n');
    }
    ++i;
    if (m.piece.size() == kMaxLineLength) {
      m.in_piece = false;
      count_piece(s);
      if (s.stopped) return MachineStop::kStopped;
    }
  }
  return MachineStop::kNeedMore;
}

// Case-blind comparison of raw bytes with one of the two texts (capitals
// and blanks); only `size` bytes of it are compared.
bool text_at(const unsigned char* raw, std::string_view text, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    unsigned char want = static_cast<unsigned char>(text[k]);
    unsigned char got = raw[k];
    if (want != ' ') got = static_cast<unsigned char>(got & ~0x20u);
    if (got != want) return false;
  }
  return true;
}

struct FastStop {
  enum Kind { kCarry, kMachine, kStopped } kind;
  std::size_t at = 0;      // kCarry: the start of the unfinished line; kMachine: where the machine starts
  std::size_t resume = 0;  // kCarry: where to look for events again, at or after `at`
  bool skip_lf = false;    // a CR ends the bytes before `at`: an LF next belongs to it
};

// The machine from the line start `at`. When a CR ends the line before and
// a NUL follows it, an LF after the NULs still belongs to that line end.
FastStop machine_at(const unsigned char* b, std::size_t at) {
  return {FastStop::kMachine, at, 0, at > 0 && b[at - 1] == '\r' && b[at] == 0};
}

// The first of the last two bytes that could begin a possible text: its
// event test needs bytes that are still to come.
std::size_t undecided_tail(const unsigned char* b, std::size_t a, std::size_t n) {
  for (std::size_t k = n >= 2 ? n - 2 : 0; k < n; ++k) {
    if (k >= a && (b[k] | 0x20) == 'e') return k;
  }
  return n;
}

// The fast path over the buffer. Every line before `floor` is done and
// `floor` is a line start; events are looked for from `p` on.
FastStop run_fast(Scan& s, std::size_t floor, std::size_t p) {
  const unsigned char* b = s.data;
  const std::size_t n = s.n;
  const bool at_eof = s.source_done;
  const std::size_t plain = s.carried_plain;  // no CR in [0, plain)
  const EventKernel kernel = s.job.kernel;
  EventCursor cursor;
  LineShape shape;
  for (;;) {
    EventFound found = next_event(b, p, n, kernel, cursor);
    if (found.last_cr != kNoCr) {
      // The lines up to that CR hold no event: they count nothing.
      floor = found.last_cr + 1;
      if (floor < found.at && b[floor] == '\n') ++floor;
    }
    std::size_t i = found.at;
    if (i >= n) {
      bool skip = floor == n && floor > 0 && b[floor - 1] == '\r';
      if (!at_eof && n - floor > kMaxLineLength) return machine_at(b, floor);
      return {FastStop::kCarry, floor, std::max(floor, undecided_tail(b, floor, n)), skip};
    }
    unsigned char c = b[i];
    if (c == 0 || c == 26 || c == '\n') return machine_at(b, floor);

    // A possible middle of one of the two texts: is the whole text there?
    bool joined = (b[i + 2] | 0x20) == 'j';
    std::string_view text = joined ? kJoinedText : kLeftText;
    std::size_t back = joined ? kJoinedE : kLeftE;
    if (i < floor + back) {
      p = i + 1;
      continue;
    }
    std::size_t j = i - back;
    std::size_t have = std::min(text.size(), n - j);
    bool there = have < text.size()      ? text_at(b + j, text, have)
                 : joined                ? log_text_at<LogText::kJoined>(b + j)
                                         : log_text_at<LogText::kLeft>(b + j);
    if (!there) {
      p = i + 1;
      continue;
    }
    if (have < text.size()) {
      if (at_eof) {
        p = i + 1;
        continue;
      }
      if (n - floor > kMaxLineLength) return machine_at(b, floor);
      return {FastStop::kCarry, floor, i, false};
    }
    // The line holds a text: it must end (at a CR) within kMaxLineLength.
    std::size_t limit = floor + kMaxLineLength + 1;
    if (floor < plain) {
      // A line carried over: look for its end from where the last look
      // stopped before shaping it, so that it is shaped once.
      std::size_t from = std::max(j + text.size(), plain);
      std::size_t stop = std::min(limit, n);
      if (from < stop && std::memchr(b + from, '\r', stop - from) == nullptr) {
        if (limit <= n) return machine_at(b, floor);
        if (!at_eof) return {FastStop::kCarry, floor, i, false};
      }
    }
    std::size_t avail = std::min(n - floor, kMaxLineLength + 1);
    shape_line(b + floor, avail, joined, kernel, shape);
    if (shape.end == kNotFound) {
      if (avail > kMaxLineLength) return machine_at(b, floor);
      if (!at_eof) return {FastStop::kCarry, floor, i, false};
      shape.end = avail;  // the last line of the log needs no line end
    }
    if (shape.special) return machine_at(b, floor);
    LineEvent event;
    std::size_t size = classify_shape(b + floor, shape, s.name_room.data(), event);
    count_event(s, event, s.name_room.data(), size);
    if (s.stopped) return {FastStop::kStopped};
    std::size_t e = floor + shape.end;
    if (e + 1 >= n) return {FastStop::kCarry, n, n, e < n};
    std::size_t next = e + 1;
    if (b[next] == '\n') {
      ++next;
    } else if (b[next] == 0) {
      return {FastStop::kMachine, next, 0, true};
    }
    floor = p = next;
  }
}

void publish_ctrl_z(const ChunkJob& job) {
  if (job.first_ctrl_z == nullptr) return;
  int seen = job.first_ctrl_z->load();
  while (job.index < seen && !job.first_ctrl_z->compare_exchange_weak(seen, job.index)) {
  }
}

void start_machine(Scan& s, bool skip_lf) {
  s.machine.skip_lf = skip_lf;
  s.machine.prev_lone_lf = false;
  s.machine.in_piece = false;
  // Entered only to settle an LF after a CR, it may hand back at once.
  s.machine.emitted = skip_lf;
}

}  // namespace

void scan_chunk(const ScanSource& source, const ChunkJob& job, ChunkResult& result) {
  result = ChunkResult{};
  if (job.end >= 0 && job.start >= job.end) return;
  Scan s{source, job, result};
  s.block = std::max<std::size_t>(job.block_size, 1);
  s.next_read = job.start;
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kRoom = (kMaxLineLength + 1 + kPage - 1) / kPage * kPage;
  s.storage.assign(kPage + kRoom + s.block + kEventPadding, 0);
  auto address = reinterpret_cast<std::uintptr_t>(s.storage.data());
  s.read_at = s.storage.data() + (kPage - address % kPage) % kPage + kRoom;
  s.data = s.read_at;
  s.name_room.assign(kMaxLineLength + 1 + kNameSlack + 8, 0);
  std::size_t pos = 0;     // a line start (or, in the machine, the next byte to feed)
  std::size_t resume = 0;  // where the fast path looks for events again
  bool skip_lf = job.after_line_end;
  bool in_machine = false;
  refill(s, 0);
  for (;;) {
    if (s.stopped) return;
    if (in_machine) {
      std::size_t at = 0;
      MachineStop stop = feed_machine(s, pos, at);
      if (stop == MachineStop::kStopped) return;
      if (stop == MachineStop::kCtrlZ) {
        result.ctrl_z = true;
        publish_ctrl_z(job);
        return;
      }
      if (stop == MachineStop::kHandBack) {
        in_machine = false;
        pos = resume = at;
        skip_lf = false;
        continue;
      }
      if (s.source_done) {
        if (s.machine.in_piece) count_piece(s);
        return;
      }
      refill(s, s.n);
      pos = 0;
      continue;
    }
    if (skip_lf) {
      if (pos == s.n) {
        if (s.source_done) return;
        refill(s, pos);
        pos = 0;
        continue;
      }
      unsigned char c = s.data[pos];
      if (c == 0) {
        start_machine(s, true);
        in_machine = true;
        continue;
      }
      if (c == '\n') ++pos;
      resume = pos;
      skip_lf = false;
      continue;
    }
    FastStop stop = run_fast(s, pos, std::max(pos, resume));
    if (stop.kind == FastStop::kStopped) return;
    if (stop.kind == FastStop::kMachine) {
      start_machine(s, stop.skip_lf);
      in_machine = true;
      pos = stop.at;
      continue;
    }
    if (s.source_done) return;
    std::size_t plain = s.n - stop.at;  // a carried line holds no CR
    refill(s, stop.at);
    s.carried_plain = plain;
    pos = 0;
    resume = stop.resume - stop.at;
    skip_lf = stop.skip_lf;
  }
}

std::int64_t log_split_at(const ScanSource& source, std::int64_t at) {
  constexpr std::size_t kWindow = 1 << 16;
  std::vector<unsigned char> window(kWindow);
  std::int64_t offset = at - 1;  // the window starts one byte early: the CR's predecessor
  for (;;) {
    long got = read_source(source, window.data(), kWindow, offset);
    if (got < 0) return -2;
    if (got < 2) return -1;
    std::size_t size = static_cast<std::size_t>(got);
    for (std::size_t k = 1; k < size; ++k) {
      if (window[k] == '\r' && window[k - 1] != '\n' && window[k - 1] != 0) {
        return offset + static_cast<std::int64_t>(k) + 1;
      }
    }
    offset += static_cast<std::int64_t>(size) - 1;
  }
}

}  // namespace quillbox
