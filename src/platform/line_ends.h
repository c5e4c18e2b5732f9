// Telling a text file whose lines end in LF alone (written on Unix, or
// converted on its way) from a DOS one, and where a callers log breaks its
// line-end rule.
//
// By the DOS line rule (text_reader.h) such a file is one long line (or
// pieces of 32,767 characters), so a callers log of that kind would put one
// junk name into the totals for good, and a store or CNAMES file of that
// kind reads as damaged.
//
// A callers log is held to more: any LF that does not directly follow a CR
// (NULs between them count for nothing) is refused, since by the DOS line
// rule its line runs into the next one and what both say is lost. Such
// lines come from a Unix script appending to a DOS log. Nothing after the
// first Ctrl-Z is looked at: it is not part of the text.
//
// A read that fails, or finds the file shorter than asked (it shrank under
// the run), is kRead on `path`, the name the caller gave for the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace quillbox {

enum class LineEnds {
  kDos,         // a CR before the end, or no LF at all, or not a regular file
  kLfAlone,     // at least one LF and no CR before the end or the first Ctrl-Z
  kUnreadable,  // a read failed
};

// The line ends of the regular file open as `fd`, read from its start (its
// position is not moved) up to its first CR or Ctrl-Z, so that a DOS file
// costs one block. NUL bytes count for nothing. A file that is not regular
// (a pipe, a device) cannot be read again and is kDos.
LineEnds line_ends_of(int fd);

// Where the bytes [begin, end) of a callers log break its line-end rule,
// `begin` being the start of a line.
struct LogLineEnds {
  bool stray_lf = false;        // an LF not directly after a CR was found
  std::uint64_t lf_offset = 0;  // then its offset from the file's start
  std::uint64_t lf_line = 0;    // and its line, 1 for the line at `begin`
  bool ctrl_z = false;          // a Ctrl-Z was found
  std::uint64_t text_end = 0;   // directly after it, else `end`
};

// What a reading of a callers log met of its line ends, as offsets from the
// file's start (-1: none): the first LF not directly after a CR (NULs
// between them aside) and the first Ctrl-Z. The scan and the text reader
// note both while they read the lines, so that a whole log is read once.
struct LineEndsMet {
  std::int64_t stray_lf = -1;
  std::int64_t ctrl_z = -1;
  std::int64_t stray_lf_line = -1;  // the stray LF's line, when the reading counted it
};

// Reads the bytes [at, at + count) of the file open as `fd` into `out`, all
// of them.
Status read_log_bytes(int fd, const std::string& path, std::uint64_t at, std::size_t count,
                      char* out);

// The LogLineEnds of [begin, end) of the regular file open as `fd`, read in
// large blocks from `begin` to `end` or directly after the first Ctrl-Z, by
// up to `threads` threads at once.
Status log_line_ends(int fd, const std::string& path, std::uint64_t begin, std::uint64_t end,
                     unsigned threads, LogLineEnds& ends);

// The LogLineEnds of [begin, end) from what a reading of those bytes met:
// what log_line_ends() would give. Only for a stray LF whose line the
// reading did not count is the file read again, the bytes [begin,
// lf_offset), to count it.
Status log_line_ends_met(int fd, const std::string& path, std::uint64_t begin, std::uint64_t end,
                         const LineEndsMet& met, LogLineEnds& ends);

}  // namespace quillbox
