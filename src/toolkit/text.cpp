/*
 * Holds the text operations that are not inline; changing case and trimming both rest on the
 * header's inline helpers.
 */
#include "toolkit/text.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillbox {

void to_capitals_in_place(std::string& text) {
  text_detail::capitals_into(text.data(), text.data(), text.size());
}

void assign_capitals(std::string& out, std::string_view text) {
  // Sized first, because capitals_into writes into bytes that must already exist.
  out.resize(text.size());
  text_detail::capitals_into(out.data(), text.data(), text.size());
}

std::string to_capitals(std::string_view text) {
  std::string result(text);
  to_capitals_in_place(result);
  return result;
}

void trim_blanks_in_place(std::string& text) {
  const std::string_view kept = trim_blanks(text);
  const std::size_t start = static_cast<std::size_t>(kept.data() - text.data());
  // The tail goes first: cutting the front would shift the bytes and make this position wrong. For
  // all blanks, start is the full size, so the second erase empties the text.
  text.erase(start + kept.size());
  text.erase(0, start);
}

std::size_t position_of(std::string_view text, std::string_view what) {
  std::size_t at = text.find(what);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::int64_t half_to_even(std::int64_t numerator) {
  // Floor division by 2, then round a remainder of one half to the even side.
  std::int64_t floor = numerator >= 0 ? numerator / 2 : -((-numerator + 1) / 2);
  bool half = (numerator - 2 * floor) != 0;
  // 3 has floor 1, odd, so it gives 2; 5 keeps 2; -3 has floor -2 and keeps it.
  if (half && (floor % 2 != 0)) ++floor;
  return floor;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace quillbox
