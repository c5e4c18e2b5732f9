// The fast caller-log scan: bytes of a callers log into the log tallies,
// with the plain scanner's result (scan_reader) for the same bytes.
//
// Its words for parts of the log, and no others: a line is what the text
// reader hands out (text_reader.h); a block, the bytes read from the file
// at one time; a piece, one thread's share: whole lines, from the start of
// the scanned bytes or directly after a line end to their end or directly
// after a line end.
//
// A piece is read a block at a time (the unfinished last line carried to
// the next). The kernel (line_marks.h) skips the lines that can count
// nothing, and each other line goes, as a view of its bytes, to the plain
// scanner's classify_line(). From a line with a byte the line rules treat
// specially (NUL, Ctrl-Z, lone LF), or longer than kMaxLineLength, the text
// reader itself reads on, at least exact_bytes bytes, to a line end after
// which the fast path can go on.
//
// Free threads take the pieces in log order, each into a table of its own
// that notes which entries each piece added; the tables are merged piece by
// piece in log order, so the entries keep the order in which names first
// occur. Pieces after the first Ctrl-Z do not count. Memory is, per thread,
// one buffer and the names it met: it does not grow with the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/line_marks.h"
#include "scan/tallies.h"

namespace quillbox {

// Threads when the caller does not choose: one per processor this process
// may run on, at most this many (each keeps the names it met: with tens of
// thousands of conferences, more cost more memory and cache than they gain).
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
