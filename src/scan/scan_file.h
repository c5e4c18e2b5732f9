// Step 1: scanning a callers log file into the log tallies.
//
// A regular file is scanned by the fast scan (fast_scan.h); anything else (a
// pipe) by the plain scanner from its start to its end. Either way the
// result is the plain scanner's.
#pragma once

#include <cstdint>
#include <string>

#include "scan/fast_scan.h"
#include "scan/tallies.h"

namespace quillbox {

// The scan's tuning: the defaults, with the number of threads from the
// environment variable QUILLBOX_THREADS when it is a whole number from 1 to
// 256 (for tuning and measurement).
FastScanOptions scan_options_from_environment();

// Reads the callers log at `path` to its end and counts it into `tallies`.
// `shown_name` is the name used in messages. Throws RunStop (74) when the file
// cannot be opened or read, and (65) when it names too many conferences;
// what the tallies then hold is not to be used.
void scan_callers_log(const std::string& path, const std::string& shown_name, LogTallies& tallies,
                      const FastScanOptions& options = scan_options_from_environment());

// Counts the bytes [begin, end) of the callers log at `path` as if they
// were the whole file: `begin` is 0 or the start of a line (directly after
// a line end), `end` is directly after a line end or the file's size; bytes
// past the file's end are not there. Throws RunStop as scan_callers_log()
// does, and (74) when the log is no regular file (a pipe cannot be read at
// offsets).
void scan_callers_log_range(const std::string& path, const std::string& shown_name,
                            std::uint64_t begin, std::uint64_t end, LogTallies& tallies,
                            const FastScanOptions& options = scan_options_from_environment());

}  // namespace quillbox
