// Step 1: scanning a callers log file into the log tallies.
//
// The scan is the fast one (fast_scan.h); its result is the plain scanner's.
// The number of threads may be set with the environment variable
// QUILLBOX_THREADS (a whole number from 1 to 256, for tuning and
// measurement); otherwise it is one per usable processor, at most
// kDefaultMaxThreads.
#pragma once

#include <cstdint>
#include <string>

#include "common/tallies.h"
#include "scan/fast_scan.h"

namespace quillbox {

// The scan's tuning by default: the defaults, with QUILLBOX_THREADS.
FastScanOptions scan_options_from_environment();

// Counts the callers log open as `fd`, so that a run that opened it once
// reads the same file throughout: the bytes [begin, end) of a regular file
// as if they were the whole file (`begin` 0 or directly after a line end,
// `end` directly after a line end or the file's size), or with `begin` -1
// the whole of what the descriptor gives from where it stands (a pipe).
// `shown_name` is the name used in messages. Tells what the scan met of the
// line ends (fast_scan()). Throws RunStop (74) when a read fails, and (65)
// when the log names too many conferences; what the tallies then hold is
// not to be used.
LineEndsMet scan_open_callers_log(int fd, const std::string& shown_name, std::int64_t begin,
                                  std::int64_t end, LogTallies& tallies,
                                  const FastScanOptions& options = scan_options_from_environment());

// Opens the callers log at `path` and counts all of it, as
// scan_open_callers_log() does; RunStop (74) too when it cannot be opened.
LineEndsMet scan_callers_log(const std::string& path, const std::string& shown_name,
                             LogTallies& tallies,
                             const FastScanOptions& options = scan_options_from_environment());

}  // namespace quillbox
