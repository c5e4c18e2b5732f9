// What the operator is told of line ends: of a file whose lines end in LF
// alone, and of a callers log that holds an LF not directly after a CR
// (platform/line_ends.h states the rules).
#pragma once

#include <string>
#include <vector>

#include "common/run_stop.h"
#include "platform/line_ends.h"

namespace quillbox {

// What to tell the operator about a file named `shown_name` whose lines end
// in LF alone: what is wrong with it and how to mend it.
std::vector<std::string> lf_alone_lines(const std::string& shown_name);

// Throws the refusal (65) of the callers log `shown_name` when `ends` holds
// a stray LF; `new_part` words the line as one of the part a run counts
// that begins after what was counted before.
void refuse_stray_lf(const LogLineEnds& ends, const std::string& shown_name, bool new_part);

// `stop` with lf_alone_lines() after its lines when the file open as `fd`
// (-1: none) ends its lines in LF alone; otherwise `stop` as it is.
RunStop with_line_end_hint(RunStop stop, int fd, const std::string& shown_name);

}  // namespace quillbox
