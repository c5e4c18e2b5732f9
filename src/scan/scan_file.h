// Step 1: scanning a callers log file into the log tallies.
#pragma once

#include <string>

#include "scan/tallies.h"

namespace quillbox {

// Reads the callers log at `path` to its end and counts it into `tallies`.
// `shown_name` is the name used in messages. Throws RunStop (74) when the file
// cannot be opened or read, and (65) when it names too many conferences.
void scan_callers_log(const std::string& path, const std::string& shown_name,
                      LogTallies& tallies);

}  // namespace quillbox
