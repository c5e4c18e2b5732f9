#include "scan/fast_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/block_file.h"
#include "platform/text_reader.h"
#include "scan/scanner.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

// With several threads the log is cut into pieces of at most kMaxPiece
// bytes, at least kPiecesPerThread per thread, and at most kMaxPieces.
constexpr std::int64_t kMaxPiece = 16 << 20;
constexpr std::int64_t kPiecesPerThread = 4;
constexpr std::int64_t kMaxPieces = 1024;
constexpr std::size_t kNoCtrlZ = static_cast<std::size_t>(-1);

struct Piece {
  int thread = -1;              // the thread that scanned it, -1: none
  std::size_t first_entry = 0;  // the entries it added to that thread's table: [first, end)
  std::size_t end_entry = 0;
  bool ctrl_z = false;         // a Ctrl-Z ended the log within it
  std::exception_ptr failure;  // a read that failed
};

// One thread's table: the names it met, with their joins and messages in
// their items. With thousands of names a look-up waits for memory, so a
// short name is counted kDepth names after it was cut: its slot is fetched
// ahead when it is cut, its item kLead names later. Names are counted in
// the order they were cut.
struct ThreadTable {
  struct Waiting {
    char bytes[NameIndex::kHeadBytes];
    std::uint32_t size;
    std::uint32_t hash;
    int column;  // 0: a join, 1: a message
  };
  static constexpr std::size_t kDepth = 32;
  static constexpr std::size_t kLead = 16;
  // A smaller table stays in the caches: names wait only from this many on.
  static constexpr std::size_t kWaitFrom = 2048;

  ThreadTable() { index.reserve(64); }  // a look-up needs no test for an empty table

  NameIndex index;
  bool names_wait = false;              // the table holds kWaitFrom names or more
  std::array<Waiting, kDepth> waiting;  // name k cut at waiting[k % kDepth]
  std::size_t cut = 0;                  // the names cut to wait
  std::size_t counted = 0;              // of them, those counted
};

// Adds `name`, which the table does not hold yet, and gives its item.
[[gnu::noinline]] NameIndex::Item& add_name(ThreadTable& t, std::string_view name,
                                            std::uint32_t hash) {
  check_table_room(t.index.size() + 1, "the callers log");
  t.index.add(name, t.index.size(), hash);
  t.names_wait = t.index.size() >= ThreadTable::kWaitFrom;
  return t.index.items.back();
}

[[gnu::always_inline]] inline void count_now(ThreadTable& t, std::string_view name,
                                             std::uint32_t hash, int column) {
  const std::uint32_t k = t.index.slots[name_index_slot(t.index, name, hash)].item;
  NameIndex::Item& item = k != 0 ? t.index.items[k - 1] : add_name(t, name, hash);
  item.counts[column] = saturating_add(item.counts[column], 1);
}

// Counts every waiting name.
void count_waiting(ThreadTable& t) {
  for (; t.counted < t.cut; ++t.counted) {
    const ThreadTable::Waiting& w = t.waiting[t.counted % ThreadTable::kDepth];
    count_now(t, std::string_view(w.bytes, w.size), w.hash, w.column);
  }
}

// Counts `name` once the names cut before it are counted.
[[gnu::always_inline]] inline void count_name(ThreadTable& t, std::string_view name, int column) {
  const std::uint32_t hash = name_hash(name);
  if (!t.names_wait || name.size() > NameIndex::kHeadBytes) {
    count_waiting(t);
    count_now(t, name, hash, column);
    return;
  }
  if (t.cut - t.counted == ThreadTable::kDepth) {
    const ThreadTable::Waiting& w = t.waiting[t.counted++ % ThreadTable::kDepth];
    count_now(t, std::string_view(w.bytes, w.size), w.hash, w.column);
  }
  ThreadTable::Waiting& w = t.waiting[t.cut++ % ThreadTable::kDepth];
  std::memcpy(w.bytes, name.data(), name.size());
  w.size = static_cast<std::uint32_t>(name.size());
  w.hash = hash;
  w.column = column;
  t.index.prefetch_slot(hash);
  if (t.cut - t.counted > ThreadTable::kLead) {
    t.index.prefetch_item(t.waiting[(t.cut - 1 - ThreadTable::kLead) % ThreadTable::kDepth].hash);
  }
}

// Aligned to a cache line of its own: each thread writes its own all the time.
struct alignas(64) Worker {
  ThreadTable table;
  std::vector<std::size_t> pieces;  // the pieces it took, in order
  bool full = false;                // its table passed kMaxTallies names
  bool out_of_memory = false;
};

struct Plan {
  const std::string& path;
  int fd;
  const FastScanOptions& options;
  const std::string& shown_name;
  std::int64_t begin = 0, end = 0;
  std::int64_t piece_size = 0;
  std::size_t piece_count = 1;
  std::vector<Piece> pieces{};
  std::atomic<std::size_t> next_piece{0};
  std::atomic<std::size_t> first_ctrl_z{kNoCtrlZ};
};

// A read of the log failed, for the system's reason `error` (0: errno's).
[[noreturn]] void read_failed(const Plan& plan, int error = 0) {
  if (error == 0) error = errno != 0 ? errno : EIO;
  throw cannot_read(plan.shown_name, error);
}

// One piece, [start, stop), being scanned. The buffer holds room for a
// carried line, then the block that each read fills, then padding that the
// kernel may read; `data[-1]` is always the byte before `data[0]` in the
// file (0 at the start of the scanned bytes).
struct PieceScan {
  const Plan& plan;
  ThreadTable& table;
  std::int64_t stop = 0;
  std::vector<unsigned char> storage{};
  unsigned char* read_at = nullptr;
  unsigned char* data = nullptr;
  std::size_t n = 0;             // bytes held from `data` on
  std::int64_t data_offset = 0;  // the file offset of data[0]
  bool source_done = false;      // every byte of the piece has been read
  bool ctrl_z = false;
  MarkedBytes marked{};  // the marks and CRs of the bytes held
  LineScratch scratch{};
  std::string line{};
};

// Counts one line into the thread's table, by the scanner's rules.
void count_line(PieceScan& s, std::string_view line) {
  const LineEvent event = classify_line(line, s.scratch);
  if (event == LineEvent::kNone || s.scratch.name.empty()) return;
  count_name(s.table, s.scratch.name, event == LineEvent::kJoin ? 0 : 1);
}

// Reads the next block behind the bytes held, which end at read_at.
void read_block(PieceScan& s) {
  const std::int64_t at = s.data_offset + static_cast<std::int64_t>(s.n);
  std::size_t want = static_cast<std::size_t>(std::clamp<std::int64_t>(
      s.stop - at, 0, static_cast<std::int64_t>(s.plan.options.block_size)));
  std::size_t got = 0;
  while (got < want) {
    long r = block_file_read(s.plan.fd, s.read_at + got, want - got,
                             at + static_cast<std::int64_t>(got));
    if (r < 0) read_failed(s.plan);
    if (r == 0) break;  // the file is shorter than it was
    got += static_cast<std::size_t>(r);
  }
  s.n += got;
  s.data[s.n] = 0;  // the byte after the bytes held is no LF
  s.source_done = got < want || at + static_cast<std::int64_t>(got) >= s.stop;
  mark_run(s.data, s.n, s.plan.options.kernel, s.marked);
}

// Holds nothing but the bytes from the file offset `offset` on.
void start_at(PieceScan& s, std::int64_t offset) {
  s.data = s.read_at;
  s.n = 0;
  s.data_offset = offset;
  s.data[-1] = 0;
  if (offset > s.plan.begin && block_file_read(s.plan.fd, s.data - 1, 1, offset - 1) < 0)
    read_failed(s.plan);
  read_block(s);
}

// Keeps the bytes from `from` on (and the one before) and reads on behind them.
void carry_and_read(PieceScan& s, std::size_t from) {
  const std::size_t kept = s.n - from;
  std::memmove(s.read_at - kept - 1, s.data + from - 1, kept + 1);
  s.data = s.read_at - kept;
  s.data_offset += static_cast<std::int64_t>(from);
  s.n = kept;
  read_block(s);
}

// The bytes held and their CRs, as the line loop reads them: copies of the
// piece scan's, which stay in registers while lines are counted.
struct Held {
  const unsigned char* data;
  std::size_t n;
  const std::uint64_t* crs;
};

Held held(const PieceScan& s) { return {s.data, s.n, s.marked.crs.data()}; }

// The start of the line that holds `at`, a mark or the end of the bytes
// held: after the last CR in [from, at) and the LF after it, or `from` when
// there is none. (The byte at `at` is never an LF after a CR.)
[[gnu::always_inline]] inline std::size_t line_start(const Held& h, std::size_t from,
                                                     std::size_t at) {
  const std::size_t k = after_last_bit(h.crs, from, at);
  // Without a branch: whether an LF follows the CR is anyone's guess.
  return k + static_cast<std::size_t>((k > from) & (h.data[k] == '\n'));
}

// True when the mark at `at` is one the text reader must read: one that is
// not the E of a text.
[[gnu::always_inline]] inline bool needs_reader(const Held& h, std::size_t at) {
  return (h.data[at] | 0x20) != 'e';
}

struct ExactStart {
  std::int64_t at = -1;  // the line start where the text reader takes over, -1: the piece is done
  bool skip_lf = false;  // a CR ends the line before it: an LF after NULs still belongs to it
};

// The fast path from the line start `offset` until the piece ends or the
// text reader must take over.
ExactStart fast_lines(PieceScan& s, std::int64_t offset) {
  start_at(s, offset);
  Held h = held(s);
  const std::uint32_t* mark = s.marked.marks.get();  // the next mark to look at
  std::size_t p = 0;  // a line start: everything before it is counted
  auto exact = [&](std::size_t ls) {
    return ExactStart{s.data_offset + static_cast<std::int64_t>(ls),
                      h.data[static_cast<std::ptrdiff_t>(ls) - 1] == '\r'};
  };
  // Keeps the bytes from `keep` on, reads on, and looks at the marks from
  // `look_from` on.
  auto read_on = [&](std::size_t keep, std::size_t look_from) {
    carry_and_read(s, keep);
    h = held(s);
    p = 0;
    look_from -= keep;
    if (h.n > 0 && h.data[-1] == '\r' && h.data[0] == '\n' && look_from == 0) p = look_from = 1;
    const std::uint32_t* first = s.marked.marks.get();
    mark = std::lower_bound(first, first + s.marked.mark_count, look_from);
  };
  for (;;) {
    const std::size_t k = *mark++;  // the stop after the last mark is h.n
    if (k == h.n) {
      if (s.source_done) return {};
      const std::size_t ls = line_start(h, p, h.n);
      if (h.n - ls > kMaxLineLength) return exact(ls);
      read_on(ls,
              std::max(ls, h.n >= 2 ? h.n - 2 : 0));  // a text the block end cut is looked at again
      continue;
    }
    const std::size_t ls = line_start(h, p, k);
    if (needs_reader(h, k)) return exact(ls);
    // A line that may count: its end, and whether it is plain.
    const std::size_t e = next_bit(h.crs, k);  // h.n when no CR ends it
    for (; *mark < e; ++mark) {
      if (needs_reader(h, *mark)) return exact(ls);
    }
    if (e - ls > kMaxLineLength) return exact(ls);
    if (e == h.n && !s.source_done) {
      read_on(ls, k);
      continue;
    }
    count_line(s, std::string_view(reinterpret_cast<const char*>(h.data) + ls, e - ls));
    if (e == h.n) return {};  // the last line, without a line end
    // The CR at e and an LF after it are no marks.
    p = e + 1;
    if (h.data[p] == '\n') ++p;
  }
}

// The text reader from the line start `start.at` on, for at least
// exact_bytes bytes; the line start where the fast path goes on, -1 when the
// piece is done.
std::int64_t exact_lines(PieceScan& s, ExactStart start) {
  TextReader reader;
  const Status opened = open_reader(reader, s.plan.path, s.plan.shown_name);
  if (!opened.ok()) read_failed(s.plan, opened.error);
  if (!block_file_seek(reader.file.fd, start.at)) read_failed(s.plan);
  reader.skip_lf = start.skip_lf;
  auto position = [&] {
    std::int64_t file_at = block_file_position(reader.file.fd);
    if (file_at < 0) read_failed(s.plan);
    return file_at - static_cast<std::int64_t>(reader.len - reader.pos);
  };
  bool read_any = false;
  for (;;) {
    const bool at_end = reader_at_end(reader);
    if (!reader.status.ok()) read_failed(s.plan, reader.status.error);  // not the end of the log
    const std::int64_t at = position();
    if (at >= s.stop) return -1;
    if (at_end) {
      s.ctrl_z = reader.pos < reader.len;
      return -1;
    }
    if (read_any && !reader.continuing && at - start.at >= s.plan.options.exact_bytes) return at;
    read_line(reader, s.line);
    if (!reader.status.ok()) read_failed(s.plan, reader.status.error);
    count_line(s, s.line);
    read_any = true;
  }
}

// The first place at or after `at` where a piece may start: directly after
// a CR whose preceding byte is neither an LF nor a NUL (such a CR always ends
// a line) and the LF after it, when the byte after is no NUL. -1 when there
// is none before the end.
std::int64_t split_at(const Plan& plan, std::int64_t at) {
  unsigned char block[4096];
  std::int64_t offset = at - 1;  // the CR's predecessor is read too
  for (;;) {
    const std::int64_t want = std::min<std::int64_t>(sizeof block, plan.end - offset);
    if (want < 2) return -1;
    const long got = block_file_read(plan.fd, block, static_cast<std::size_t>(want), offset);
    if (got < 0) read_failed(plan);
    if (got < 2) return -1;
    const std::size_t size = static_cast<std::size_t>(got);
    for (std::size_t k = 1; k < size; ++k) {
      if (block[k] != '\r' || block[k - 1] == '\n' || block[k - 1] == 0) continue;
      const std::int64_t after = offset + static_cast<std::int64_t>(k) + 1;
      if (k + 1 == size) {
        if (after == plan.end) return after;
        break;  // the byte after it comes with the next read
      }
      if (block[k + 1] == '\n') return after + 1;
      if (block[k + 1] != 0) return after;
    }
    offset += std::max<std::int64_t>(got - 2, 1);
  }
}

std::int64_t nominal_start(const Plan& plan, std::size_t k) {
  return plan.begin + static_cast<std::int64_t>(k) * plan.piece_size;
}

// Scans piece k into w's table. False when the thread should take no more
// pieces: a Ctrl-Z ended the log, or a read failed.
bool scan_piece(Plan& plan, Worker& w, int thread, std::size_t k) {
  Piece& piece = plan.pieces[k];
  piece.thread = thread;
  piece.first_entry = piece.end_entry = w.table.index.size();
  w.pieces.push_back(k);
  PieceScan s{.plan = plan, .table = w.table};
  try {
    const std::int64_t start = k == 0 ? plan.begin : split_at(plan, nominal_start(plan, k));
    if (start < 0) return true;  // no line end from here on: the piece before takes it all
    s.stop = k + 1 < plan.piece_count ? split_at(plan, nominal_start(plan, k + 1)) : plan.end;
    if (s.stop < 0) s.stop = plan.end;
    constexpr std::size_t kRoom = kMaxLineLength + 2;
    s.storage.assign(kMarkPadding + kRoom + plan.options.block_size + kMarkPadding, 0);
    s.read_at = s.storage.data() + kMarkPadding + kRoom;
    std::int64_t at = start;
    while (at >= 0 && at < s.stop) {
      const ExactStart exact = fast_lines(s, at);
      at = exact.at < 0 ? -1 : exact_lines(s, exact);
    }
    count_waiting(w.table);
  } catch (const RunStop& stop) {
    w.table.counted = w.table.cut;  // the piece does not count
    if (stop.status == kExitDataError) {
      w.full = true;  // the table passed kMaxTallies names
    } else {
      piece.failure = std::current_exception();
    }
    return false;
  }
  piece.end_entry = w.table.index.size();
  piece.ctrl_z = s.ctrl_z;
  if (s.ctrl_z) {
    std::size_t seen = plan.first_ctrl_z.load();
    while (k < seen && !plan.first_ctrl_z.compare_exchange_weak(seen, k)) {
    }
  }
  return !s.ctrl_z;
}

// Takes pieces in log order until none is left, one after a Ctrl-Z is all
// that is left, or this thread cannot go on.
void run_worker(Plan& plan, Worker& w, int thread) {
  try {
    for (;;) {
      const std::size_t k = plan.next_piece.fetch_add(1);
      if (k >= plan.piece_count || k > plan.first_ctrl_z.load(std::memory_order_relaxed)) return;
      if (!scan_piece(plan, w, thread, k)) return;
    }
  } catch (const std::bad_alloc&) {
    w.out_of_memory = true;
  }
}

// A thread that went on past the piece that met a Ctrl-Z counted bytes that
// do not belong to the log: its pieces before that one are scanned again
// into a fresh table. (Rare: a Ctrl-Z before the log's last piece.)
void drop_pieces_after(Plan& plan, std::vector<Worker>& workers, std::size_t ctrl_z_piece) {
  for (std::size_t t = 0; t < workers.size(); ++t) {
    Worker& w = workers[t];
    if (w.pieces.empty() || w.pieces.back() <= ctrl_z_piece) continue;
    std::vector<std::size_t> keep;
    for (std::size_t k : w.pieces) {
      if (k < ctrl_z_piece) keep.push_back(k);
    }
    w = Worker{};
    for (std::size_t k : keep) {
      if (!scan_piece(plan, w, static_cast<int>(t), k)) break;
    }
  }
}

}  // namespace

unsigned scan_threads(const FastScanOptions& options) {
  if (options.threads != 0) return options.threads;
  return std::min(usable_processors(), kDefaultMaxThreads);
}

void fast_scan(const std::string& path, int fd, std::int64_t begin, std::int64_t end,
               const FastScanOptions& options, const std::string& shown_name, LogTallies& tallies) {
  Plan plan{.path = path,
            .fd = fd,
            .options = options,
            .shown_name = shown_name,
            .begin = begin,
            .end = std::max(begin, end)};
  const std::int64_t size = plan.end - begin;
  // Pieces of a fixed size, several per thread, small enough that the last
  // ones end close together, and no smaller than min_piece.
  const std::int64_t min_piece = std::max<std::int64_t>(options.min_piece, 1);
  const unsigned threads =
      static_cast<unsigned>(std::clamp<std::int64_t>(size / min_piece, 1, scan_threads(options)));
  if (threads > 1) {
    const std::int64_t per_piece =
        std::min<std::int64_t>(kMaxPiece, size / (threads * kPiecesPerThread));
    plan.piece_size = std::max({per_piece, min_piece, (size + kMaxPieces - 1) / kMaxPieces});
    plan.piece_count = static_cast<std::size_t>((size + plan.piece_size - 1) / plan.piece_size);
  }
  plan.pieces.resize(plan.piece_count);
  std::vector<Worker> workers(threads);
  std::vector<std::thread> started;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      started.emplace_back(run_worker, std::ref(plan), std::ref(workers[t]), static_cast<int>(t));
    } catch (const std::system_error&) {
      break;  // the threads there are take every piece
    }
  }
  run_worker(plan, workers[0], 0);
  for (std::thread& t : started) t.join();

  // The pieces that count: up to the first that met a Ctrl-Z.
  const std::size_t ctrl_z = plan.first_ctrl_z.load();
  const std::size_t counted = ctrl_z == kNoCtrlZ ? plan.piece_count : ctrl_z + 1;
  if (counted < plan.piece_count) drop_pieces_after(plan, workers, ctrl_z);
  for (const Worker& w : workers) {
    if (w.out_of_memory) throw std::bad_alloc();
  }
  for (std::size_t k = 0; k < counted; ++k) {
    if (plan.pieces[k].failure) std::rethrow_exception(plan.pieces[k].failure);
  }
  for (const Worker& w : workers) {
    if (w.full) check_table_room(kMaxTallies + 1, "the callers log");
  }
  // Merged in log order: each piece's new entries, in their order, from the
  // table of the thread that scanned it. A name first occurs in the log in a
  // piece whose thread saw it there first, so the merged entries keep the
  // order of first occurrence; every entry is merged once, with all of its
  // thread's counts.
  std::size_t most = 0;  // at least as many names as the largest table holds
  for (const Worker& w : workers) most = std::max(most, w.table.index.size());
  tallies.entries.reserve(tallies.entries.size() + most);
  tallies.index.reserve(tallies.entries.size() + most);
  for (std::size_t k = 0; k < counted; ++k) {
    const Piece& piece = plan.pieces[k];
    if (piece.thread < 0) continue;
    const ThreadTable& table = workers[static_cast<std::size_t>(piece.thread)].table;
    for (std::size_t j = piece.first_entry; j < piece.end_entry; ++j) {
      const NameIndex::Item& item = table.index.items[j];
      add_counts(tallies, table.index.name(j), item.counts[0], item.counts[1]);
    }
  }
}

}  // namespace quillbox
