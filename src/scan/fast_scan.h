// The fast caller-log scan: bytes of a callers log into the log tallies,
// with the result that the plain scanner (scan_reader) gives for the same
// bytes, entry for entry.
//
// Three words are used for parts of the log, and no others:
// - a line is what the text reader hands out (text_reader.h);
// - a block is the bytes read from the file at one time;
// - a piece is one thread's share of the log: a run of whole lines that
//   starts at the start of the scanned bytes or directly after a line end,
//   and ends at their end or directly after a line end.
//
// A piece is read a block at a time into one buffer (the unfinished last
// line of a block is carried to the front of the next). The search kernel
// (line_marks.h) skips the lines that can count nothing; each line that
// may count is handed, as a view of its bytes, to classify_line(), the
// plain scanner's own rules. Where the kernel meets a byte that the line
// rules treat specially (NUL, Ctrl-Z, lone LF) or a line that may count is
// longer than kMaxLineLength, the text reader itself reads the log from that
// line's start on, at least exact_bytes bytes, until a line end after which
// the fast path can go on.
//
// Pieces are handed out in log order to whichever thread is free. Each
// thread counts all its pieces into one table of its own and notes which
// entries each piece added; the tables are merged piece by piece in log
// order, so the entries keep the order in which names first occur. Pieces
// after the first Ctrl-Z do not count (a thread that went past one scans its
// earlier pieces again). Memory is, per thread, one buffer and the names it
// met; it does not grow with the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/line_marks.h"
#include "scan/tallies.h"

namespace quillbox {

// Threads used when the caller does not choose: one per processor this
// process may run on, at most this many. Each thread keeps the names it
// met, so a log with tens of thousands of conferences costs memory and
// cache per thread; past three threads that outweighs the gain.
constexpr unsigned kDefaultMaxThreads = 3;

struct FastScanOptions {
  unsigned threads = 0;                // 0: the default above
  std::size_t block_size = 1 << 16;    // bytes read at a time per thread, less than 1 GiB
  std::int64_t min_piece = 4 << 20;    // no piece is cut shorter than this
  std::int64_t exact_bytes = 1 << 16;  // bytes the text reader reads at least once it takes over
  MarkKernel kernel = MarkKernel::kBest;
};

// The number of threads a scan with `options` may use.
unsigned scan_threads(const FastScanOptions& options);

// The bytes [begin, end) of the regular file `path`, open as `fd`, scanned
// as if they were the whole file into `tallies`: `begin` is 0 or directly
// after a line end, `end` directly after a line end or the file's size.
// `shown_name` names the log in messages. Throws RunStop (74) when a read
// fails and (65) when the bytes name more than kMaxTallies conferences.
void fast_scan(const std::string& path, int fd, std::int64_t begin, std::int64_t end,
               const FastScanOptions& options, const std::string& shown_name, LogTallies& tallies);

}  // namespace quillbox
