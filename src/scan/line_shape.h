// What the counting rules read of a callers-log line, and the rules
// themselves.
//
// A line's shape is a handful of offsets into the line as the text reader
// gives it, as far as the rules read them: where its text starts after the
// leading blanks, where "CONFERENCE JOINED" first starts (in any letter
// case) and the first ")". Of a line without "CONFERENCE JOINED" also where
// "MESSAGE LEFT" and "VIA QMAIL" first start and the first ":" and "#"; of
// such a line with "VIA QMAIL", the first "(" and the first blank after it.
// What the rules do not read of a line is left absent. Blanks are ' '
// alone; only a-z change case.
//
// cut_of_shape() is the only statement of the rules. The rules are worded
// over the cleaned line (blanks trimmed from both ends, a-z in capitals);
// its 1-based position P stands at offset first + P - 1 of the line, none of
// the marks is a blank, and every cut ends at or before a mark, so the
// blanks at the line's end never matter and the cut can be taken from the
// line as it is. The name is those bytes in capitals.
//
// Two producers build shapes: shape_of_line() here, byte by byte, and the
// fast path from the masks of its 64-byte windows (fast_lines.h). They must
// agree on every line; a test and a fuzz target check that they do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox {

enum class LineEvent { kNone, kJoin, kMessage };

struct LineShape {
  // Offsets into the line. A mark or text that the line does not hold
  // stands at `size`, past every byte.
  std::uint32_t size = 0;   // the line's bytes
  std::uint32_t first = 0;  // the first byte that is not a blank (size: none)
  std::uint32_t colon = 0, open = 0, close = 0, hash = 0;  // the first ":", "(", ")", "#"
  std::uint32_t joined = 0;                                // "CONFERENCE JOINED"
  std::uint32_t left = 0;                                  // "MESSAGE LEFT"
  std::uint32_t qmail = 0;                                 // "VIA QMAIL"
  std::uint32_t blank_after_open = 0;                      // the first blank after the first "("

  bool operator==(const LineShape&) const = default;
};

// A line's conference name: the bytes [from, to) of the line, then, when
// word_to is not 0, a blank and the bytes [word_from, word_to), all in
// capitals. An empty name counts nothing.
struct NameCut {
  LineEvent event = LineEvent::kNone;
  std::uint32_t from = 0, to = 0;
  std::uint32_t word_from = 0, word_to = 0;

  std::uint32_t size() const { return to - from + (word_to == 0 ? 0 : 1 + word_to - word_from); }
};

// The counting rules. A line holding "CONFERENCE JOINED" counts a join for
// its text up to and including the first ")". Otherwise a line holding
// "MESSAGE LEFT" counts a message for the name cut by the first form that
// fits: QMAIL, parenthesis or plain. A cut whose marks are missing or out of
// order gives the empty name.
inline NameCut cut_of_shape(const LineShape& s) {
  const std::uint32_t n = s.size;
  // The 1-based position in the cleaned line, 0 when absent.
  auto position = [&](std::uint32_t at) { return at < n ? at - s.first + 1 : 0; };
  if (s.joined < n) {
    return {LineEvent::kJoin, s.first, s.close < n ? s.close + 1 : s.first};
  }
  if (s.left == n) return {};
  const NameCut none{LineEvent::kMessage};
  if (s.qmail < n) {
    // The bytes from the "(" up to the second before the "#", with their
    // first word moved behind the rest.
    if (s.open == n || s.hash == n || s.hash <= s.open) return none;
    const std::uint32_t stop = s.hash - 1;
    if (s.blank_after_open >= stop) return none;
    return {LineEvent::kMessage, s.blank_after_open + 1, stop, s.open, s.blank_after_open};
  }
  const std::uint32_t p = position(s.colon);
  if (s.close < n) {
    // From the second byte after the ":" up to and including the ")".
    if (p > position(s.close)) return none;
    return {LineEvent::kMessage, s.first + p + 1, s.close + 1};
  }
  // From the second byte after the ":" up to the second before the "#".
  const std::uint32_t q = position(s.hash);
  if (q < p + 3) return none;
  return {LineEvent::kMessage, s.first + p + 1, s.first + q - 2};
}

// The shape of `line`, a byte at a time: the reference.
LineShape shape_of_line(std::string_view line);

// The name `cut` gives in `line`, into `name`.
void name_of_cut(std::string_view line, const NameCut& cut, std::string& name);

// The same into `name`, which has room for cut.size() bytes; that size.
std::size_t name_of_cut(const char* line, const NameCut& cut, char* name);

}  // namespace quillbox
