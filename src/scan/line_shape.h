// What one callers-log line holds, found in one pass over its bytes, and the
// scanner's rules applied to that instead of to a cleaned copy.
//
// shape_line() reads a line from its first byte up to its CR: where it ends,
// whether it holds a byte the line rules treat specially (NUL, LF, Ctrl-Z),
// where its blanks stop at either end, the first ":", "(", ")" and "#", and
// whether it holds "CONFERENCE JOINED", "MESSAGE LEFT" and "VIA QMAIL" in any
// letter case. classify_shape() then gives exactly what classify_line()
// gives for that line, for a line without those special bytes; it writes
// only the conference name, never the cleaned line.
#pragma once

#include <cstddef>
#include <string>

#include "scan/line_events.h"
#include "scan/scanner.h"

namespace quillbox {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

struct LineShape {
  std::size_t end = kNotFound;  // where the CR stands; kNotFound: none within `size`
  bool special = false;         // a NUL, LF or Ctrl-Z before the end
  std::size_t first = 0;        // the first byte that is not a blank
  std::size_t last = 0;         // one past the last byte that is not a blank
  std::size_t colon = kNotFound, open = kNotFound, close = kNotFound, hash = kNotFound;
  bool joined = false, left = false, qmail = false;
};

// Shapes the line at `line`, of which `size` bytes are known; kEventPadding
// bytes after them may be read. When no CR comes within `size` bytes, the
// shape is that of all `size` bytes and `end` is kNotFound. `joined` tells
// that the caller found "CONFERENCE JOINED" in the line; else it found
// "MESSAGE LEFT" (and no "CONFERENCE JOINED" before it), and only what the
// rules need is looked for: a joined line's ":", "(", "#" and "VIA QMAIL"
// play no part.
LineShape shape_line(const unsigned char* line, std::size_t size, bool joined, EventKernel kernel);

// The scanner's rules on a shaped line that holds no special byte, ending at
// `shape.end` (set by the caller when the line ends at the end of the log).
LineEvent classify_shape(const unsigned char* line, const LineShape& shape, std::string& name);

}  // namespace quillbox
