// What one callers-log line holds, found in one pass over its bytes, and the
// scanner's rules applied to that instead of to a cleaned copy.
//
// shape_line() reads a line from its first byte up to its CR: where it ends,
// whether it holds a byte the line rules treat specially (NUL, LF, Ctrl-Z),
// where its leading blanks stop, the first ":", "(", ")" and "#", and
// whether it holds "CONFERENCE JOINED" and "VIA QMAIL" in any letter case.
// classify_shape() then gives exactly what classify_line() gives for that
// line, for a line without those special bytes; it writes only the
// conference name, never the cleaned line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/line_events.h"
#include "scan/scanner.h"

namespace quillbox {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Room that classify_shape() may write past the name it makes.
constexpr std::size_t kNameSlack = 8;

enum class LogText { kJoined, kLeft, kQmail };

// Each text in small letters, and the bits that fold a capital into its
// small letter (none for the blank).
struct LogTextForm {
  const char* small;
  unsigned char fold[17];
  std::size_t size;
  std::size_t stop_at;  // the character a pass stops at to look for it
};

inline constexpr LogTextForm kLogTextForms[] = {
    {"conference joined", {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 0, 32, 32, 32, 32, 32, 32}, 17, 9},
    {"message left", {32, 32, 32, 32, 32, 32, 32, 0, 32, 32, 32, 32}, 12, 6},
    {"via qmail", {32, 32, 32, 0, 32, 32, 32, 32, 32}, 9, 4},
};

// True when "CONFERENCE JOINED", "MESSAGE LEFT" or "VIA QMAIL" stands at
// `raw` in any letter case (blanks exact). Reads exactly the text's size in
// bytes, a word at a time.
template <LogText text>
inline bool log_text_at(const unsigned char* raw) {
  constexpr const LogTextForm& f = kLogTextForms[static_cast<int>(text)];
  auto word = [](const void* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  bool same = true;
  std::size_t k = 0;
  for (; k + 8 <= f.size; k += 8) same &= (word(raw + k) | word(f.fold + k)) == word(f.small + k);
  if (k < f.size) {
    constexpr std::size_t last = f.size - 8;  // the last eight bytes, overlapping
    same &= (word(raw + last) | word(f.fold + last)) == word(f.small + last);
  }
  return same;
}

struct LineShape {
  std::size_t end = kNotFound;  // where the CR stands; kNotFound: none within `size`
  bool special = false;         // a NUL, LF or Ctrl-Z before the end
  std::size_t first = 0;        // the first byte that is not a blank (the end if none)
  std::size_t colon = kNotFound, open = kNotFound, close = kNotFound, hash = kNotFound;
  bool joined = false;          // holds "CONFERENCE JOINED"
  bool qmail = false;           // holds "VIA QMAIL"
};

// Shapes the line at `line`, of which `size` bytes are known; kEventPadding
// bytes after them may be read. When no CR comes within `size` bytes, the
// shape is that of all `size` bytes and `end` is kNotFound. `joined` tells
// that the caller found "CONFERENCE JOINED" in the line, so that only the
// join rule's ")" is looked for; otherwise the caller found "MESSAGE LEFT".
void shape_line(const unsigned char* line, std::size_t size, bool joined, EventKernel kernel,
                LineShape& shape);

// The scanner's rules on a shaped line that holds "MESSAGE LEFT" or
// "CONFERENCE JOINED" and no special byte, and ends at `shape.end` (set by
// the caller when the line ends at the end of the log). Writes the name to
// `name`, which has room for shape.end + kNameSlack bytes, and returns its
// size; an empty name counts nothing.
std::size_t classify_shape(const unsigned char* line, const LineShape& shape, char* name,
                           LineEvent& event);

}  // namespace quillbox
