/*
 * Byte-wise text helpers: capitals, blank trimming, 1-based positions and number formatting. The
 * string_view results point into the caller's text, so they last only as long as it does.
 */
#include "common/text.h"

namespace quillbox {

void to_capitals_in_place(std::string& text) {
  char* p = text.data();
  for (std::size_t i = 0, n = text.size(); i < n; ++i) {
    p[i] = capital_of(p[i]);
  }
}

std::string to_capitals(std::string_view text) {
  std::string result(text);
  to_capitals_in_place(result);
  return result;
}

std::string_view trim_leading_blanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

std::string_view trim_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::string_view trim_blanks(std::string_view text) {
  return trim_trailing_blanks(trim_leading_blanks(text));
}

void trim_blanks_in_place(std::string& text) {
  const std::string_view kept = trim_blanks(text);
  // Taken before the erasing, and the tail goes first so that it stays valid: "  ab " has start 2,
  // is cut to 4 bytes, then loses the first 2.
  const std::size_t start = static_cast<std::size_t>(kept.data() - text.data());
  text.erase(start + kept.size());
  text.erase(0, start);
}

// An empty `what` is found at once and gives 1, even in an empty text.
std::size_t position_of(std::string_view text, std::string_view what) {
  std::size_t at = text.find(what);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t position_of(std::string_view text, char what) {
  std::size_t at = text.find(what);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view cut(std::string_view text, std::size_t start, std::size_t length) {
  // Without this, substr() would throw for a start more than one past the end.
  if (start > text.size()) return {};
  return text.substr(start - 1, length);
}

std::int64_t half_to_even(std::int64_t numerator) {
  // Floor division by 2, then round a remainder of one half to the even side.
  std::int64_t floor = numerator >= 0 ? numerator / 2 : -((-numerator + 1) / 2);
  // Because of the floor the remainder is 0 or 1, also below zero: 3 has floor 1, odd, and gives
  // 2; -3 has floor -2, even, and stays.
  bool half = (numerator - 2 * floor) != 0;
  if (half && (floor % 2 != 0)) ++floor;
  return floor;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

std::string grouped_number(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: 1048576 gets one at i = 1 and i =
    // 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace quillbox
