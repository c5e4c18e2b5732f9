// The fast caller-log scan: the whole log into the log tallies, with the
// same result as the plain scanner (scan_reader) gives, entry for entry.
//
// A regular file of at least two stretches' worth (min_stretch) is cut
// into pieces (see log_split_in()), several per thread, handed out in log
// order to whichever thread is free, so that a thread slowed by other work
// on the machine takes fewer of them. Each thread counts all its pieces into
// one table of its own and notes which entries each piece added; the tables
// are merged piece by piece in log order, so the entries keep the order in
// which names first occur in the log. Pieces after the first Ctrl-Z do not
// count (a thread that went past one scans its earlier pieces again).
// Memory is, per thread, one block buffer and the distinct names it met; it
// does not grow with the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/tallies.h"
#include "scan/chunk_scan.h"

namespace quillbox {

// Threads used when the caller does not choose: one per processor this
// process may run on, at most this many. Each thread keeps the names it
// met, so a log with tens of thousands of conferences costs memory and
// cache per thread; past three threads that outweighs the gain.
constexpr unsigned kDefaultMaxThreads = 3;

// The number of threads a scan with `options` may use.
unsigned scan_threads(const FastScanOptions& options);

// Scans `source` into `tallies` and tells what it met of the line ends
// up to the first Ctrl-Z (offsets in the source). `shown_name` names the
// log in messages. Throws RunStop (74) when a read fails and (65) when the
// log names more than kMaxTallies conferences; what it met is then not
// known.
LineEndsMet fast_scan(const ScanSource& source, const FastScanOptions& options,
                      const std::string& shown_name, LogTallies& tallies);

}  // namespace quillbox
