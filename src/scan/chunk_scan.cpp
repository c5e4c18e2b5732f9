#include "scan/chunk_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_file.h"
#include "platform/text_reader.h"
#include "scan/fast_lines.h"
#include "scan/scanner.h"

namespace quillbox {
namespace {

long read_source(const ScanSource& src, unsigned char* into, std::size_t size,
                 std::int64_t offset) {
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
// The machine hands back only after a line that a CR ended, and, when the
// fast path gave up again less than kQuickReturn bytes after the last hand
// back, only after a stretch of bytes that doubles each time (up to
// job.machine_stretch): going back and forth costs the fast path a stretch
// of marks each time, which a log with a special byte on every line would
// pay per line, and a long line per piece of it. A log with a special byte
// now and then goes back to the fast path at once.
constexpr std::int64_t kQuickReturn = 256;
constexpr std::size_t kFirstStretch = 256;

struct LineMachine {
  bool skip_lf = false;       // the last line ended at CR: an LF next belongs to it
  bool prev_lone_lf = false;  // the last character taken was a lone LF
  bool in_piece = false;      // a line (or a piece of a long one) is being read
  bool emitted = false;       // it has handed out a line since the fast path left
  bool ended_at_cr = false;   // the last line it handed out ended at a CR, not at the piece limit
  std::size_t fed = 0;        // bytes it took since the fast path left, up to the current feed
  std::size_t stretch = 0;    // bytes it takes at least before it hands back
  std::int64_t handed_back_at = -kQuickReturn;  // the log offset where it last handed back
  std::string piece;
};

struct Scan {
  const ScanSource& src;
  const ChunkJob& job;
  ChunkResult& out;
  std::size_t block = 0;  // bytes read at a time
  // The buffer: room for a carried line, then the block that each read
  // fills (at a page-aligned place, where the copy from the file is
  // fastest), then padding that the fast path may read.
  std::vector<unsigned char> storage{};
  unsigned char* read_at = nullptr;
  unsigned char* data = nullptr;  // the first byte held: a carried line, then the block
  std::size_t n = 0;              // bytes held from `data` on
  std::int64_t next_read = 0;     // offset of the next byte to read
  bool source_done = false;       // no more bytes belong to the stretch
  bool stopped = false;           // a read failed, the table is full, or the stretch is abandoned
  std::size_t carried_plain = 0;  // the line carried to the buffer's start holds no CR before this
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
    s.out.read = failed(StatusCode::kRead, s.src.path);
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
  LineEvent event = classify_line(s.machine.piece, s.name);
  std::memcpy(s.name_room.data(), s.name.data(), s.name.size());
  count_event(s, event, s.name_room.data(), s.name.size());
  s.machine.emitted = true;
}

enum class MachineStop { kNeedMore, kHandBack, kCtrlZ, kStopped };

// Where byte `pos` of the buffer stands in the log.
std::int64_t log_offset(const Scan& s, std::size_t pos) {
  return s.next_read - static_cast<std::int64_t>(s.n) + static_cast<std::int64_t>(pos);
}

// Notes the first LF among the bytes [from, to) that the machine takes as
// characters of a line: none of them ends a CR LF pair.
void note_stray_lf(Scan& s, std::size_t from, std::size_t to) {
  const void* lf = std::memchr(s.data + from, '\n', to - from);
  if (lf != nullptr) {
    s.out.met.stray_lf =
        log_offset(s, static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - s.data));
  }
}

// The first byte at or after i (before n) that is not a NUL, else n: a log
// padded with NULs passes through the machine four words at a time.
std::size_t past_nuls(const unsigned char* b, std::size_t i, std::size_t n) {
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

// Feeds the machine from `from` on. At kHandBack, `at` is a line start from
// which the fast path may go on; at kCtrlZ, the Ctrl-Z.
MachineStop feed_machine(Scan& s, std::size_t from, std::size_t& at) {
  LineMachine& m = s.machine;
  const unsigned char* b = s.data;
  std::size_t i = from;
  while (i < s.n) {
    unsigned char c = b[i];
    if (!m.in_piece) {
      if (c == 0) {
        i = past_nuls(b, i, s.n);
        continue;
      }
      if (c == 26) {
        at = i;
        return MachineStop::kCtrlZ;
      }
      if (m.skip_lf) {
        m.skip_lf = false;
        if (c == '\n') {
          ++i;
          continue;
        }
      }
      if (m.emitted && m.ended_at_cr && !m.prev_lone_lf && m.fed + (i - from) >= m.stretch) {
        at = i;
        return MachineStop::kHandBack;
      }
      m.in_piece = true;
      m.piece.clear();
    }
    // The bytes up to the next CR, Ctrl-Z or NUL go into the piece at once.
    const std::size_t stop = std::min(s.n, i + (kMaxLineLength - m.piece.size()));
    std::size_t j = i;
    while (j < stop && b[j] != '\r' && b[j] != 26 && b[j] != 0) ++j;
    if (j > i) {
      if (s.out.met.stray_lf < 0) note_stray_lf(s, i, j);
      m.piece.append(reinterpret_cast<const char*>(b) + i, j - i);
      m.prev_lone_lf = (b[j - 1] == '\n');
      i = j;
      if (m.piece.size() == kMaxLineLength) {
        m.in_piece = false;
        m.ended_at_cr = false;
        count_piece(s);
        if (s.stopped) return MachineStop::kStopped;
      }
      continue;
    }
    if (c == '\r') {
      if (!m.prev_lone_lf) {
        m.in_piece = false;
        m.skip_lf = true;
        m.ended_at_cr = true;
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
      at = i;
      return s.stopped ? MachineStop::kStopped : MachineStop::kCtrlZ;
    } else if (c == 0) {
      i = past_nuls(b, i, s.n);
      continue;
    } else {
      if (s.out.met.stray_lf < 0) note_stray_lf(s, i, i + 1);
      m.piece.push_back(static_cast<char>(c));
      m.prev_lone_lf = (c == '\n');
    }
    ++i;
    if (m.piece.size() == kMaxLineLength) {
      m.in_piece = false;
      m.ended_at_cr = false;
      count_piece(s);
      if (s.stopped) return MachineStop::kStopped;
    }
  }
  m.fed += s.n - from;
  return MachineStop::kNeedMore;
}

void publish_ctrl_z(const ChunkJob& job) {
  if (job.first_ctrl_z == nullptr) return;
  int seen = job.first_ctrl_z->load();
  while (job.index < seen && !job.first_ctrl_z->compare_exchange_weak(seen, job.index)) {
  }
}

void start_machine(Scan& s, bool skip_lf, std::size_t pos) {
  LineMachine& m = s.machine;
  const bool quick_return = log_offset(s, pos) - m.handed_back_at < kQuickReturn;
  m.stretch =
      quick_return ? std::min(std::max(2 * m.stretch, kFirstStretch), s.job.machine_stretch) : 0;
  s.machine.skip_lf = skip_lf;
  s.machine.prev_lone_lf = false;
  s.machine.in_piece = false;
  s.machine.fed = 0;
  s.machine.ended_at_cr = skip_lf;
  // Entered only to settle an LF after a CR, it has no line of its own to finish.
  s.machine.emitted = skip_lf;
}

}  // namespace

void scan_chunk(const ScanSource& source, const ChunkJob& job, ChunkResult& result) {
  ChunkTallies held = std::move(result.tallies);
  result = ChunkResult{};
  result.tallies = std::move(held);
  if (job.end >= 0 && job.start >= job.end) return;
  Scan s{source, job, result};
  s.block = std::max<std::size_t>(job.block_size, 1);
  s.next_read = job.start;
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kRoom = (kMaxLineLength + 1 + kPage - 1) / kPage * kPage;
  s.storage.assign(kPage + kRoom + s.block + kFastPadding, 0);
  auto address = reinterpret_cast<std::uintptr_t>(s.storage.data());
  s.read_at = s.storage.data() + (kPage - address % kPage) % kPage + kRoom;
  s.data = s.read_at;
  s.name_room.assign(kMaxLineLength + kFastPadding, 0);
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
        result.met.ctrl_z = log_offset(s, at);
        publish_ctrl_z(job);
        return;
      }
      if (stop == MachineStop::kHandBack) {
        s.machine.handed_back_at = log_offset(s, at);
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
        start_machine(s, true, pos);
        in_machine = true;
        continue;
      }
      if (c == '\n') ++pos;
      resume = pos;
      skip_lf = false;
      continue;
    }
    FastBlock block{s.data, s.n, s.source_done, s.carried_plain};
    FastStop stop = scan_fast_lines(block, pos, std::max(pos, resume), job.kernel, result.tallies,
                                    s.name_room.data());
    if (stop.kind == FastStop::kFull) {
      result.full = true;
      return;
    }
    if (stop.kind == FastStop::kMachine) {
      start_machine(s, stop.skip_lf, stop.at);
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

SplitPoint log_split_in(const ScanSource& source, std::int64_t from, std::int64_t before) {
  // Lines are short: nearly always the first small read finds the CR. A long
  // stretch without one is read in larger windows.
  std::size_t window_size = 1 << 12;
  std::vector<unsigned char> window;
  std::int64_t offset = from - 1;  // each window starts one byte early: the CR's predecessor
  for (;;) {
    std::size_t want = window_size;
    if (before >= 0) {
      if (offset + 1 >= before) return {};
      want = static_cast<std::size_t>(std::min<std::int64_t>(window_size, before - offset));
    }
    window.resize(want);
    long got = read_source(source, window.data(), want, offset);
    if (got < 0) return {failed(StatusCode::kRead, source.path), -1};
    if (got < 2) return {};
    std::size_t size = static_cast<std::size_t>(got);
    const unsigned char* w = window.data();
    for (std::size_t k = 1; k < size; ++k) {
      const void* cr = std::memchr(w + k, '\r', size - k);
      if (cr == nullptr) break;
      k = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - w);
      if (w[k - 1] != '\n' && w[k - 1] != 0) return {{}, offset + static_cast<std::int64_t>(k) + 1};
    }
    offset += static_cast<std::int64_t>(size) - 1;
    window_size = std::min<std::size_t>(window_size * 2, 1 << 20);
  }
}

}  // namespace quillbox
