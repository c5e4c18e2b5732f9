/*
 * Finds the landmarks of one line, and builds a name in capitals from the pieces of a line that a
 * cut selects. Both work with offsets from the line's start; in a shape, the line's length stands
 * for "not found".
 */
#include "scan/line_shape.h"

#include "common/text.h"

namespace quillbox {
namespace {

// Where `text` (capitals and blanks) first starts in `line`, in any letter
// case; line.size() when it does not.
std::uint32_t text_in(std::string_view line, std::string_view text) {
  // A sum, since line.size() - text.size() would wrap round for a line shorter than the text.
  for (std::size_t at = 0; at + text.size() <= line.size(); ++at) {
    std::size_t k = 0;
    while (k < text.size() && same_letter(line[at + k], text[k])) ++k;
    if (k == text.size()) return static_cast<std::uint32_t>(at);
  }
  return static_cast<std::uint32_t>(line.size());
}

}  // namespace

LineShape shape_of_line(std::string_view line) {
  const auto n = static_cast<std::uint32_t>(line.size());
  LineShape s{n, n, n, n, n, n, n, n, n, n};
  // The first occurrence of `c` in the line.
  auto first = [&](char c) {
    const std::size_t at = line.find(c);
    return at == std::string_view::npos ? n : static_cast<std::uint32_t>(at);
  };
  const std::size_t text = line.find_first_not_of(' ');
  if (text != std::string_view::npos) s.first = static_cast<std::uint32_t>(text);
  s.close = first(')');
  s.joined = text_in(line, "CONFERENCE JOINED");
  // The places not yet searched for stay n here, even when the line holds them.
  if (s.joined < n) return s;
  s.left = text_in(line, "MESSAGE LEFT");
  s.qmail = text_in(line, "VIA QMAIL");
  s.colon = first(':');
  s.hash = first('#');
  if (s.qmail == n) return s;
  s.open = first('(');
  if (s.open < n) {
    const std::size_t blank = line.find(' ', s.open);
    if (blank != std::string_view::npos) s.blank_after_open = static_cast<std::uint32_t>(blank);
  }
  return s;
}

void name_of_cut(std::string_view line, const NameCut& cut, std::string& name) {
  // Must equal the count the other overload writes, which checks no bound.
  name.resize(cut.size());
  name_of_cut(line.data(), cut, name.data());
}

std::size_t name_of_cut(const char* line, const NameCut& cut, char* name) {
  char* out = name;
  auto put = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t k = from; k < to; ++k) *out++ = capital_of(line[k]);
  };
  put(cut.from, cut.to);
  // A word_to of 0 means no second piece and no blank. Pieces [3, 6) and [10, 12) give 3 + 1 + 2 =
  // 6 characters.
  if (cut.word_to != 0) {
    *out++ = ' ';
    put(cut.word_from, cut.word_to);
  }
  return static_cast<std::size_t>(out - name);
}

}  // namespace quillbox
