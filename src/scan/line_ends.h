// Telling a text file whose lines end in LF alone (written on Unix, or
// converted on its way) from a DOS one.
//
// By the DOS line rule such a file is one long line (or pieces of 32,767
// characters), so a callers log of that kind would put one junk name into
// the totals for good, and a store or CNAMES file of that kind reads as
// damaged. The run refuses the log and adds a hint to the store's or
// CNAMES's message.
//
// A callers log is held to more: any LF that does not directly follow a CR
// (NULs between them count for nothing) is refused, since by the DOS line
// rule its line runs into the next one and what both say is lost. Such
// lines come from a Unix script appending to a DOS log. Nothing after the
// first Ctrl-Z is looked at: it is not part of the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/run_stop.h"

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

// Where the bytes [begin, end) of the regular file open as `fd` break the
// log's line-end rule, read in large blocks from `begin`, which is the start
// of a line, to `end` or directly after the first Ctrl-Z.
struct LogLineEnds {
  bool stray_lf = false;        // an LF not directly after a CR was found
  std::uint64_t lf_offset = 0;  // then its offset from the file's start
  std::uint64_t lf_line = 0;    // and its line, 1 for the line at `begin`
  bool ctrl_z = false;          // a Ctrl-Z was found
  std::uint64_t text_end = 0;   // directly after it, else `end`
};

// Reads the bytes [at, at + count) of the callers log open as `fd` into
// `out`, all of them: throws RunStop (74) when they cannot be read, or when
// the log ends before them (it shrank under the run).
void read_log_bytes(int fd, const std::string& shown_name, std::uint64_t at, std::size_t count,
                    char* out);

// Throws RunStop (74) when the file cannot be read to `end`.
LogLineEnds log_line_ends(int fd, const std::string& shown_name, std::uint64_t begin,
                          std::uint64_t end);

// What a scan of a callers log met of its line ends, as offsets from the
// file's start (-1: none): the first LF not directly after a CR (NULs
// between them aside) and the first Ctrl-Z. The scan finds both while it
// reads the lines, so that a whole log is read once.
struct LineEndsMet {
  std::int64_t stray_lf = -1;
  std::int64_t ctrl_z = -1;
};

// The LogLineEnds of [begin, end) from what a scan of those bytes met:
// what log_line_ends() would give. Only for a stray LF is the file read
// again, the bytes [begin, lf_offset), to count its line. Throws RunStop
// (74) when they cannot be read.
LogLineEnds log_line_ends_met(int fd, const std::string& shown_name, std::uint64_t begin,
                              std::uint64_t end, const LineEndsMet& met);

// Throws the refusal (65) of the callers log `shown_name` when `ends` holds
// a stray LF; `new_part` words the line as one of the part a run counts
// that begins after what was counted before.
void refuse_stray_lf(const LogLineEnds& ends, const std::string& shown_name, bool new_part);

// `stop` with lf_alone_lines() after its lines when the file open as `fd`
// (-1: none) ends its lines in LF alone; otherwise `stop` as it is.
RunStop with_line_end_hint(RunStop stop, int fd, const std::string& shown_name);

}  // namespace quillbox
