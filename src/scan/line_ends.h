// Telling a text file whose lines end in LF alone (written on Unix, or
// converted on its way) from a DOS one.
//
// By the DOS line rule such a file is one long line (or pieces of 32,767
// characters), so a callers log of that kind would put one junk name into
// the totals for good, and a store or CNAMES file of that kind reads as
// damaged. The run refuses the log and adds a hint to the store's or
// CNAMES's message.
#pragma once

#include <string>
#include <vector>

#include "toolkit/run_stop.h"

namespace quillbox {

enum class LineEnds {
  kDos,         // a CR before the end, or no LF at all, or not a regular file
  kLfAlone,     // at least one LF and no CR before the end or the first Ctrl-Z
  kUnreadable,  // a read failed; errno tells why
};

// The line ends of the regular file open as `fd`, read from its start (its
// position is not moved) up to its first CR or Ctrl-Z, so that a DOS file
// costs one block. NUL bytes count for nothing. A file that is not regular
// (a pipe, a device) cannot be read again and is kDos.
LineEnds line_ends_of(int fd);

// What to tell the operator about a file named `shown_name` whose lines end
// in LF alone: what is wrong with it and how to mend it.
std::vector<std::string> lf_alone_lines(const std::string& shown_name);

// Refuses the callers log at `path` when it is a regular file whose lines
// end in LF alone: throws RunStop (65) with lf_alone_lines(), or (74) when
// it cannot be opened or read. Anything else (a pipe, a device) is left be.
void refuse_lf_alone_log(const std::string& path, const std::string& shown_name);

// `stop` with lf_alone_lines() after its lines when the file open as `fd`
// (-1: none) ends its lines in LF alone; otherwise `stop` as it is.
RunStop with_line_end_hint(RunStop stop, int fd, const std::string& shown_name);

}  // namespace quillbox
