#include "toolkit/text.h"

#include <cstring>

namespace quillbox {

namespace {

// Writes the `n` bytes at `in` to `out` (which may be `in`) with every a-z
// turned into its capital. Eight bytes at a time, the last eight read
// first and written last (capitals stay capitals): each byte a-z (and no
// byte of 128 or more) gets bit 5 cleared, with no carry from one byte into
// the next.
// Eight bytes with every a-z turned into its capital: each byte a-z (and
// no byte of 128 or more) gets bit 5 cleared, with no carry from one byte
// into the next.
std::uint64_t capitals_word(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t low = x & kLow7;
  const std::uint64_t small = (low + kOnes * (0x80 - 'a')) & ~(low + kOnes * (0x80 - 'z' - 1)) & ~x & (kOnes * 0x80);
  return x ^ (small >> 2);
}

std::uint64_t word_at(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

char capital(char c) { return static_cast<char>(c - (c >= 'a' && c <= 'z' ? 'a' - 'A' : 0)); }

// Writes the `n` bytes at `in` to `out` (which may be `in`) with every a-z
// turned into its capital. Eight bytes at a time, the last eight read
// first and written last (capitals stay capitals).
void capitals_into(char* out, const char* in, std::size_t n) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) out[i] = capital(in[i]);
    return;
  }
  const std::uint64_t last = capitals_word(word_at(in + n - 8));
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    const std::uint64_t x = capitals_word(word_at(in + i));
    std::memcpy(out + i, &x, 8);
  }
  std::memcpy(out + n - 8, &last, 8);
}

// True when the `n` bytes at `text`, turned into capitals, are those at
// `what`; eight at a time, the last eight compared again.
bool same_as_capitals(const char* text, const char* what, std::size_t n) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (capital(text[i]) != what[i]) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (capitals_word(word_at(text + i)) != word_at(what + i)) return false;
  }
  return capitals_word(word_at(text + n - 8)) == word_at(what + n - 8);
}

}  // namespace

void append_capitals(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  out.resize(at + text.size());
  capitals_into(out.data() + at, text.data(), text.size());
}

void to_capitals_in_place(std::string& text) { capitals_into(text.data(), text.data(), text.size()); }

void assign_capitals(std::string& out, std::string_view text) {
  out.resize(text.size());
  capitals_into(out.data(), text.data(), text.size());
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
  const std::size_t start = static_cast<std::size_t>(kept.data() - text.data());
  text.erase(start + kept.size());
  text.erase(0, start);
}

std::size_t position_of(std::string_view text, std::string_view what) {
  std::size_t at = text.find(what);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t position_of(std::string_view text, char what) {
  std::size_t at = text.find(what);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t position_of_capitals(std::string_view text, std::string_view what) {
  if (what.empty()) return 1;
  if (what.size() > text.size()) return 0;
  // A place where `what` may start holds its first byte in either case.
  const char first = what[0];
  const char small = first >= 'A' && first <= 'Z' ? static_cast<char>(first + ('a' - 'A')) : first;
  const char* const begin = text.data();
  const std::size_t places = text.size() - what.size() + 1;
  auto found_at = [&](std::size_t at) { return same_as_capitals(begin + at + 1, what.data() + 1, what.size() - 1); };
  if (places <= 16) {  // a few places: each looked at in turn
    for (std::size_t at = 0; at < places; ++at) {
      if ((begin[at] == first || begin[at] == small) && found_at(at)) return at + 1;
    }
    return 0;
  }
  auto find = [&](std::size_t from, std::size_t to, char c) {
    const void* hit = from < to ? std::memchr(begin + from, c, to - from) : nullptr;
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - begin) : to;
  };
  for (std::size_t at = 0;;) {
    const std::size_t big_at = find(at, places, first);
    const std::size_t start = small == first ? big_at : find(at, big_at, small);
    if (start == places) return 0;
    if (found_at(start)) return start + 1;
    at = start + 1;
  }
}

std::string_view cut(std::string_view text, std::size_t start, std::size_t length) {
  if (start > text.size()) return {};
  return text.substr(start - 1, length);
}

std::int64_t half_to_even(std::int64_t numerator) {
  // Floor division by 2, then round a remainder of one half to the even side.
  std::int64_t floor = numerator >= 0 ? numerator / 2 : -((-numerator + 1) / 2);
  bool half = (numerator - 2 * floor) != 0;
  if (half && (floor % 2 != 0)) ++floor;
  return floor;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace quillbox
