#include "scan/fast_scan.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/run_stop.h"
#include "platform/block_file.h"

namespace quillbox {
namespace {

// With several threads the log is cut into pieces of at most kMaxPiece
// bytes, at least kPiecesPerThread per thread, and never more than
// kMaxPieces (a huge log gets larger pieces, so that what is kept per
// piece stays small).
constexpr std::int64_t kMaxPiece = 16 << 20;
constexpr std::int64_t kPiecesPerThread = 4;
constexpr std::int64_t kMaxPieces = 1024;

// One piece of the log, from one nominal offset to the next (each moved on
// to a line end by log_split_in()).
struct Piece {
  int thread = -1;              // the thread that scanned it, -1: none
  std::size_t first_entry = 0;  // the entries it added to that thread's tallies: [first, end)
  std::size_t end_entry = 0;
  ChunkResult scan;  // how its scan ended, what it met
};

// One thread: all the pieces it scans count into one table, in log order
// (pieces are handed out in log order).
struct Worker {
  ChunkTallies tallies;
  std::vector<std::size_t> pieces;  // the pieces it took, in order
  bool out_of_memory = false;
};

struct Plan {
  const ScanSource& source;
  const FastScanOptions& options;
  std::int64_t piece_size = 0;
  std::size_t piece_count = 1;
  std::vector<Piece> pieces{};
  // The split point found in each piece's span (-1: none), kUnknown until
  // it is looked for (no split point is 0): one piece looks for its start
  // there, the one before it for its end.
  static constexpr std::int64_t kUnknown = 0;
  std::unique_ptr<std::atomic<std::int64_t>[]> splits {};
  std::atomic<std::size_t> next_piece{0};
  std::atomic<int> first_ctrl_z{INT_MAX};  // the lowest piece that met a Ctrl-Z
};

std::int64_t nominal_start(const Plan& plan, std::size_t k) {
  return plan.source.begin + static_cast<std::int64_t>(k) * plan.piece_size;
}

// Scans piece k into w's tallies. False when the thread should stop taking
// pieces: its table is full, or a read failed.
bool scan_piece(Plan& plan, Worker& w, int thread, std::size_t k) {
  Piece& piece = plan.pieces[k];
  piece.thread = thread;
  piece.first_entry = piece.end_entry = w.tallies.entries.size();
  w.pieces.push_back(k);
  ChunkJob job;
  job.options = plan.options;
  job.index = static_cast<int>(k);
  job.first_ctrl_z = &plan.first_ctrl_z;
  job.start = plan.source.begin;
  job.end = plan.source.end;  // -1: to the end of the log
  // Piece k starts at the split point in its own span and ends at the first
  // one in a later span; a span without one is an empty piece, which the
  // piece before it runs on through, and so is a piece that would start at
  // the end. Each span is searched once (twice only when two threads ask at
  // the same moment), whatever the log holds.
  auto split_in_span = [&](std::size_t j, SplitPoint& point) {
    point.at = plan.splits[j].load(std::memory_order_relaxed);
    if (point.at != Plan::kUnknown) return true;
    std::int64_t before = j + 1 < plan.piece_count ? nominal_start(plan, j + 1) : plan.source.end;
    point = log_split_in(plan.source, nominal_start(plan, j), before);
    if (!point.status.ok()) {
      piece.scan.read = point.status;
      return false;
    }
    plan.splits[j].store(point.at, std::memory_order_relaxed);
    return true;
  };
  SplitPoint point;
  if (k > 0) {
    if (!split_in_span(k, point)) return false;
    if (point.at < 0) return true;
    job.start = point.at;
    job.after_line_end = true;
  }
  for (std::size_t j = k + 1; j < plan.piece_count; ++j) {
    if (!split_in_span(j, point)) return false;
    if (point.at < 0) continue;
    job.end = point.at;
    break;
  }
  piece.scan = scan_chunk(plan.source, job, w.tallies);
  piece.end_entry = w.tallies.entries.size();
  return !piece.scan.full && piece.scan.read.ok() && piece.scan.met.ctrl_z < 0;
}

// Takes pieces in log order until none is left, one after a Ctrl-Z is all
// that is left, or this thread cannot go on.
void run_worker(Plan& plan, Worker& w, int thread) {
  try {
    for (;;) {
      std::size_t k = plan.next_piece.fetch_add(1);
      if (k >= plan.piece_count) return;
      if (static_cast<int>(k) > plan.first_ctrl_z.load(std::memory_order_relaxed)) return;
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

// The bytes the scan covers; -1 when they are not known beforehand (a pipe).
std::int64_t scanned_size(const ScanSource& source) {
  if (source.memory != nullptr) return source.memory_size;
  if (!source.seekable) return -1;
  if (source.end >= 0) return source.end - source.begin;
  const std::int64_t size = block_file_size(source.fd);
  return size < 0 ? -1 : std::max<std::int64_t>(size - source.begin, 0);
}

}  // namespace

unsigned scan_threads(const FastScanOptions& options) {
  if (options.threads != 0) return options.threads;
  return std::min(usable_processors(), kDefaultMaxThreads);
}

LineEndsMet fast_scan(const ScanSource& source, const FastScanOptions& options,
                      const std::string& shown_name, LogTallies& tallies) {
  Plan plan{source, options};
  const std::int64_t size = scanned_size(source);
  unsigned threads = 1;
  if (size > 0) {
    // Several pieces per thread, small enough that the last ones end close
    // together, and no smaller than min_stretch.
    std::int64_t min_stretch = std::max<std::int64_t>(options.min_stretch, 1);
    threads = static_cast<unsigned>(
        std::clamp<std::int64_t>(size / min_stretch, 1, scan_threads(options)));
    if (threads > 1) {
      std::int64_t per_piece =
          std::min<std::int64_t>(kMaxPiece, size / (threads * kPiecesPerThread));
      plan.piece_size = std::max({per_piece, min_stretch, (size + kMaxPieces - 1) / kMaxPieces});
      plan.piece_count = static_cast<std::size_t>((size + plan.piece_size - 1) / plan.piece_size);
    }
  }
  plan.pieces.resize(plan.piece_count);
  plan.splits = std::make_unique<std::atomic<std::int64_t>[]>(plan.piece_count);  // all kUnknown
  std::vector<Worker> workers(threads);
  std::vector<std::thread> started;
  started.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      started.emplace_back(run_worker, std::ref(plan), std::ref(workers[t]), static_cast<int>(t));
    } catch (const std::system_error&) {
      break;  // the threads there are take every piece
    }
  }
  run_worker(plan, workers[0], 0);
  for (std::thread& t : started) t.join();

  for (Worker& w : workers) {
    if (w.out_of_memory) throw std::bad_alloc();
  }
  // The pieces that count: up to the first that met a Ctrl-Z. The first of
  // them that met a stray LF has the log's first.
  std::size_t counted = 0;
  while (counted < plan.piece_count && plan.pieces[counted++].scan.met.ctrl_z < 0) {
  }
  drop_pieces_after(plan, workers, counted - 1);
  LineEndsMet met;
  for (std::size_t k = 0; k < counted; ++k) {
    const ChunkResult& scan = plan.pieces[k].scan;
    if (!scan.read.ok()) throw cannot_read(shown_name, scan.read.error);
    if (met.stray_lf < 0) {
      met.stray_lf = scan.met.stray_lf;
      met.stray_lf_line = scan.met.stray_lf_line;
    }
    if (scan.met.ctrl_z >= 0) met.ctrl_z = scan.met.ctrl_z;
  }
  for (std::size_t k = 0; k < counted; ++k) {
    if (plan.pieces[k].scan.full) check_table_room(kMaxTallies + 1, "the callers log");
  }

  // Each piece's new entries, from its thread's table: a name first occurs
  // in the log in a piece whose thread saw it there first, and every entry
  // is merged once, with all of its thread's counts.
  ChunkTallies merged;
  if (threads == 1) {
    merged = std::move(workers[0].tallies);
  } else {
    // At least as many names as the largest table holds.
    std::size_t most = 0;
    for (const Worker& w : workers) most = std::max(most, w.tallies.entries.size());
    reserve_chunk(merged, std::min(most, kMaxTallies));
    for (std::size_t k = 0; k < counted; ++k) {
      const Piece& piece = plan.pieces[k];
      if (piece.thread < 0) continue;
      merge_chunk_entries(workers[static_cast<std::size_t>(piece.thread)].tallies,
                          piece.first_entry, piece.end_entry, merged);
    }
  }
  workers.clear();
  if (!tallies.entries.empty()) {
    merge_chunk(merged, tallies);
  } else {
    take_chunk(std::move(merged), tallies);
  }
  return met;
}

}  // namespace quillbox
