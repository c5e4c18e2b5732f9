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

// Reads the callers log at `path` to its end and counts it into `tallies`.
// `shown_name` is the name used in messages. Throws RunStop (74) when the file
// cannot be opened or read, and (65) when it names too many conferences;
// what the tallies then hold is not to be used.
void scan_callers_log(const std::string& path, const std::string& shown_name, LogTallies& tallies);

// The same with the scan's tuning given by the caller; tells what the scan
// met of the line ends (fast_scan()).
LineEndsMet scan_callers_log(const std::string& path, const std::string& shown_name,
                             LogTallies& tallies, const FastScanOptions& options);

// Counts the bytes [begin, end) of the callers log at `path` as if they
// were the whole file: `begin` is 0 or the start of a line (directly after
// a line end), `end` is directly after a line end or the file's size.
// Throws RunStop as scan_callers_log() does.
void scan_callers_log_range(const std::string& path, const std::string& shown_name,
                            std::uint64_t begin, std::uint64_t end, LogTallies& tallies);

// Counts the callers log open as `fd`, so that a run that opened it once
// reads the same file throughout: the bytes [begin, end) of a regular file,
// as scan_callers_log_range() does, or with `begin` -1 the whole of what
// the descriptor gives from where it stands (a pipe). Tells what the scan
// met of the line ends (fast_scan()). Throws RunStop as scan_callers_log()
// does.
LineEndsMet scan_open_callers_log(int fd, const std::string& shown_name, std::int64_t begin,
                                  std::int64_t end, LogTallies& tallies);

// The options scan_callers_log() uses: the defaults, with QUILLBOX_THREADS.
FastScanOptions scan_options_from_environment();

}  // namespace quillbox
