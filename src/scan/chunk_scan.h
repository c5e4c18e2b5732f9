// The fast scan of one stretch of a callers log.
//
// The stretch is read in large blocks into one buffer (a line that a block
// ends in the middle of is carried to the front of the next). The fast path
// (fast_lines.h) skips every line that holds neither text and counts the
// plain lines that hold one. A line it cannot read plainly is read instead
// by the text reader (platform/text_reader.h), which states the line rules,
// fed the buffer from the start of that line to a line start after a CR
// line end (further when the fast path keeps giving lines back), each line
// classified by classify_line() as the plain scanner does.
//
// A stretch starts either at the start of the log or directly after a CR
// that ends a line (then an LF that follows still belongs to that line end),
// and ends at the end of the log or directly after such a CR. The caller
// chooses stretches that way (see log_split_in()) and merges their tallies in
// log order. No step allocates per line; memory is the block buffer, the
// reader's line and the tallies.
//
// The first stray LF and the Ctrl-Z are noted where the reader meets them;
// of a source that cannot be read again (a pipe), the stray LF's line is
// counted too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/chunk_tallies.h"
#include "platform/line_ends.h"
#include "platform/status.h"
#include "scan/fast_lines.h"

namespace quillbox {

// Where the bytes come from: an open file (read at offsets when `seekable`,
// else from its current position on), or memory that the caller keeps alive.
// Of a seekable file, the bytes [begin, end) are scanned as if they were the
// whole file (end -1: to the file's end).
struct ScanSource {
  int fd = -1;
  bool seekable = false;
  const char* memory = nullptr;
  std::int64_t memory_size = 0;
  std::int64_t begin = 0;
  std::int64_t end = -1;
  std::string path;  // the file's, for the Status of a failed read
};

struct FastScanOptions {
  unsigned threads = 0;                // 0: the default (fast_scan.h)
  std::size_t block_size = 1 << 18;    // bytes read at a time per thread
  std::int64_t min_stretch = 4 << 20;  // no piece is cut shorter than this
  // The most bytes the text reader reads on before it hands back, when the
  // fast path keeps giving up soon after each hand-back (1: it always hands
  // back as soon as it may).
  std::size_t exact_stretch = 1 << 16;
  EventKernel kernel = EventKernel::kBest;
};

struct ChunkJob {
  std::int64_t start = 0;                    // the first byte of the stretch
  std::int64_t end = -1;                     // the byte after it; -1: to the end of the log
  bool after_line_end = false;               // false only for the stretch at the start of the log
  FastScanOptions options{};                 // its block_size, exact_stretch and kernel
  int index = 0;                             // this stretch's place in log order
  std::atomic<int>* first_ctrl_z = nullptr;  // lowest index of a stretch that met Ctrl-Z (given)
};

struct ChunkResult {
  bool full = false;  // more distinct names than kMaxTallies: the scan stopped
  Status read;        // kRead when a read failed, else ok
  LineEndsMet met;    // in the stretch, as offsets in the source (ctrl_z: it ended the log)
};

// Scans the stretch `job` of `source` into `tallies` (a new name is
// appended to them). Reports failures in the result instead of throwing
// (bad_alloc aside): RunStop is made by the scan's caller.
ChunkResult scan_chunk(const ScanSource& source, const ChunkJob& job, ChunkTallies& tallies);

// A place where a stretch may start: directly after a CR whose preceding
// byte is neither an LF nor a NUL (such a CR always ends a line).
struct SplitPoint {
  Status status;         // a failed read (kRead), else ok
  std::int64_t at = -1;  // the byte after the CR; -1: no such CR was found
};

// The first split point whose CR stands in [from, before) (before -1: up to
// the end of the source). Reads only those bytes and the one before
// `from`, so the time it takes grows with before - from, never with what
// lies beyond. `from` must be >= 1.
SplitPoint log_split_in(const ScanSource& source, std::int64_t from, std::int64_t before);

}  // namespace quillbox
