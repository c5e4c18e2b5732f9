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

// A line the fast path leaves alone goes to the text reader, fed the bytes
// from that line's start. It hands back only after a line that a CR ended,
// and, when the fast path gave up again less than kQuickReturn bytes after
// the last hand back, only after a stretch of bytes that doubles each time
// (up to job.options.exact_stretch): going back and forth costs the fast path a
// stretch of marks each time, which a log with a special byte on every line
// would pay per line, and a long line per piece of it. A log with a special
// byte now and then goes back to the fast path at once.
constexpr std::int64_t kQuickReturn = 256;
constexpr std::size_t kFirstStretch = 256;

struct Exact {
  TextReader reader;
  bool reading = false;                         // the reader has the bytes, not the fast path
  bool emitted = false;                         // it has handed out a line since the fast path left
  std::int64_t started = 0;                     // the log offset where the fast path left
  std::size_t stretch = 0;                      // bytes it takes at least before it hands back
  std::int64_t handed_back_at = -kQuickReturn;  // the log offset where it last handed back
};

struct Scan {
  const ScanSource& src;
  const ChunkJob& job;
  ChunkTallies& tallies;
  ChunkResult out{};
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
  bool stopped = false;           // a read failed, or the stretch is abandoned
  std::size_t carried_plain = 0;  // the line carried to the buffer's start holds no CR before this
  // A source that cannot be read again (a pipe) has its LFs counted as they
  // are read, for the line of a stray LF.
  bool count_lfs = false;
  std::int64_t lfs_read = 0;
  std::string name{};
  std::vector<char> name_room{};  // a name cut by the fast path, with slack after it
  Exact exact{};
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
  if (s.job.first_ctrl_z->load(std::memory_order_relaxed) < s.job.index) {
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
  if (s.count_lfs) s.lfs_read += std::count(s.read_at, s.read_at + got, '\n');
  s.n += static_cast<std::size_t>(got);
  s.next_read += got;
}

// Where byte `pos` of the buffer stands in the log.
std::int64_t log_offset(const Scan& s, std::size_t pos) {
  return s.next_read - static_cast<std::int64_t>(s.n) + static_cast<std::int64_t>(pos);
}

// The buffer's place of the log offset `at`.
std::size_t buffer_place(const Scan& s, std::int64_t at) {
  return static_cast<std::size_t>(at - log_offset(s, 0));
}

// Takes what the reader met of the line ends, the first stray LF with its
// line when the LFs are counted (the LF stands in the buffer: the reader
// meets it in the bytes just fed).
void take_met(Scan& s) {
  const LineEndsMet& met = s.exact.reader.met;
  if (s.out.met.stray_lf < 0 && met.stray_lf >= 0) {
    s.out.met.stray_lf = met.stray_lf;
    if (s.count_lfs) {
      unsigned char* lf = s.data + buffer_place(s, met.stray_lf);
      s.out.met.stray_lf_line = 1 + s.lfs_read - std::count(lf, s.data + s.n, '\n');
    }
  }
  if (met.ctrl_z >= 0) s.out.met.ctrl_z = met.ctrl_z;
}

enum class ExactStop { kNeedMore, kHandBack, kEnd, kStopped };

// Takes lines from the reader and counts them. At kHandBack, `at` is a line
// start from which the fast path may go on; at kEnd the reader met the end
// of the stretch or a Ctrl-Z.
ExactStop read_exactly(Scan& s, std::size_t& at) {
  Exact& e = s.exact;
  TextReader& r = e.reader;
  for (;;) {
    if (e.emitted && !r.in_line && r.after_cr &&
        reader_position(r) - e.started >= static_cast<std::int64_t>(e.stretch)) {
      const ReadStep settled = reader_settle(r);
      if (settled == ReadStep::kMore) return ExactStop::kNeedMore;
      if (settled == ReadStep::kEnd) return ExactStop::kEnd;
      at = buffer_place(s, reader_position(r));
      return ExactStop::kHandBack;
    }
    const ReadStep step = reader_next(r);
    if (step == ReadStep::kMore) return ExactStop::kNeedMore;
    if (step == ReadStep::kEnd) return ExactStop::kEnd;
    const LineEvent event = classify_line(r.line, s.name);
    e.emitted = true;
    if (event == LineEvent::kNone) continue;
    std::memcpy(s.name_room.data(), s.name.data(), s.name.size());
    chunk_tally(s.tallies, s.name_room.data(), s.name.size(),
                event == LineEvent::kJoin ? TallyKind::kJoin : TallyKind::kMessage);
    if (s.tallies.entries.size() > kMaxTallies) {
      s.out.full = true;
      return ExactStop::kStopped;
    }
  }
}

void publish_ctrl_z(const ChunkJob& job) {
  int seen = job.first_ctrl_z->load();
  while (job.index < seen && !job.first_ctrl_z->compare_exchange_weak(seen, job.index)) {
  }
}

// Hands the bytes from `pos` on to the reader; `skip_lf` when they start
// directly after a CR line end.
void start_exact(Scan& s, bool skip_lf, std::size_t pos) {
  Exact& e = s.exact;
  e.reading = true;
  e.started = log_offset(s, pos);
  const bool quick_return = e.started - e.handed_back_at < kQuickReturn;
  e.stretch = quick_return
                  ? std::min(std::max(2 * e.stretch, kFirstStretch), s.job.options.exact_stretch)
                  : 0;
  // Entered only to settle an LF after a CR, it has no line of its own to finish.
  e.emitted = skip_lf;
  open_reader_blocks(e.reader, s.src.path, e.started, skip_lf);
  reader_feed(e.reader, reinterpret_cast<const char*>(s.data) + pos, s.n - pos, s.source_done);
}

}  // namespace

ChunkResult scan_chunk(const ScanSource& source, const ChunkJob& job, ChunkTallies& tallies) {
  if (job.end >= 0 && job.start >= job.end) return {};
  Scan s{source, job, tallies};
  s.count_lfs = source.memory == nullptr && !source.seekable;
  s.block = std::max<std::size_t>(job.options.block_size, 1);
  s.next_read = job.start;
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kRoom = (kMaxLineLength + 1 + kPage - 1) / kPage * kPage;
  s.storage.assign(kPage + kRoom + s.block + kFastPadding, 0);
  auto address = reinterpret_cast<std::uintptr_t>(s.storage.data());
  s.read_at = s.storage.data() + (kPage - address % kPage) % kPage + kRoom;
  s.data = s.read_at;
  s.name_room.assign(kMaxLineLength + kFastPadding, 0);
  std::size_t pos = 0;     // a line start (while the reader reads, not used)
  std::size_t resume = 0;  // where the fast path looks for events again
  refill(s, 0);
  // The reader settles what follows a CR line end: NULs, then an LF.
  if (job.after_line_end) start_exact(s, true, 0);
  for (;;) {
    if (s.stopped) return s.out;
    if (s.exact.reading) {
      std::size_t at = 0;
      const ExactStop stop = read_exactly(s, at);
      take_met(s);
      if (stop == ExactStop::kStopped) return s.out;
      if (stop == ExactStop::kEnd) {
        if (s.out.met.ctrl_z >= 0) publish_ctrl_z(job);
        return s.out;
      }
      if (stop == ExactStop::kHandBack) {
        s.exact.handed_back_at = log_offset(s, at);
        s.exact.reading = false;
        pos = resume = at;
        continue;
      }
      refill(s, s.n);
      reader_feed(s.exact.reader, reinterpret_cast<const char*>(s.data), s.n, s.source_done);
      continue;
    }
    FastBlock block{s.data, s.n, s.source_done, s.carried_plain};
    FastStop stop = scan_fast_lines(block, pos, std::max(pos, resume), job.options.kernel, tallies,
                                    s.name_room.data());
    if (stop.kind == FastStop::kFull) {
      s.out.full = true;
      return s.out;
    }
    if (stop.kind == FastStop::kExact) {
      start_exact(s, stop.skip_lf, stop.at);
      continue;
    }
    if (s.source_done) return s.out;
    std::size_t plain = s.n - stop.at;  // a carried line holds no CR
    refill(s, stop.at);
    s.carried_plain = plain;
    pos = 0;
    resume = stop.resume - stop.at;
    if (stop.skip_lf) start_exact(s, true, 0);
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
