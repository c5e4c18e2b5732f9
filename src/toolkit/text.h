// Text operations on byte strings, as every part of the program uses them.
//
// Text is bytes: no locale and no character encoding is assumed. Only the
// letters a-z change case; only the blank (32) is trimmed. Positions count
// from 1 and are 0 when the text is absent.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillbox {

// The text with every letter a-z turned into its capital; nothing else changes.
std::string to_capitals(std::string_view text);
void to_capitals_in_place(std::string& text);
// Sets `out` to `text` with every letter a-z turned into its capital.
void assign_capitals(std::string& out, std::string_view text);
// Writes `text` with every letter a-z turned into its capital to the
// text.size() bytes at `out` (inline: the scanner does it for every line
// that may count).
inline void write_capitals(char* out, std::string_view text);

// The text without blanks (32 only) at its start, its end, or both.
// (Here, as the scanner uses them on every line that may count.)
inline std::string_view trim_leading_blanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return std::string_view(text.data() + start, text.size() - start);
}
inline std::string_view trim_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string_view(text.data(), end);
}
inline std::string_view trim_blanks(std::string_view text) {
  return trim_trailing_blanks(trim_leading_blanks(text));
}
void trim_blanks_in_place(std::string& text);

// 1-based position of the first occurrence of `what` in `text`, 0 if absent.
std::size_t position_of(std::string_view text, std::string_view what);
inline std::size_t position_of(std::string_view text, char what) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t at = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time, the rest in the last sixteen: the byte looked
  // for mostly stands near the start of a short text.
  if (n >= 16) {
    const __m128i want = _mm_set1_epi8(what);
    auto hits = [&](std::size_t from) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)));
    };
    for (; at + 16 <= n; at += 16) {
      if (const unsigned bits = hits(at))
        return at + static_cast<std::size_t>(__builtin_ctz(bits)) + 1;
    }
    if (at == n) return 0;
    const std::size_t from = n - 16;
    const unsigned bits = hits(from) & (~0u << (at - from));
    return bits == 0 ? 0 : from + static_cast<std::size_t>(__builtin_ctz(bits)) + 1;
  }
#endif
  for (; at < n; ++at) {
    if (p[at] == what) return at + 1;
  }
  return 0;
}

// The part of `text` that begins at 1-based `start` and is `length` long,
// stopping at the end of the text; empty when `start` lies beyond the end.
// The caller guarantees start >= 1 and length >= 0.
inline std::string_view cut(std::string_view text, std::size_t start, std::size_t length) {
  if (start > text.size()) return {};
  return text.substr(start - 1, length);
}

// The capital of one byte: a-z become A-Z, nothing else changes.
inline char capital_of(char c) {
  return static_cast<char>(c - (c >= 'a' && c <= 'z' ? 'a' - 'A' : 0));
}

#ifdef __SSE2__
// The sixteen bytes of `x`, each turned into its capital as capital_of() does.
inline __m128i capitals_of(__m128i x) {
  // Shifted so that a-z become the 26 smallest signed bytes, -128 to -103:
  // one signed compare then finds them.
  const __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(128 - 'a'));
  const __m128i small = _mm_cmpgt_epi8(_mm_set1_epi8(-128 + 26), shifted);
  return _mm_sub_epi8(x, _mm_and_si128(small, _mm_set1_epi8('a' - 'A')));
}
#endif

namespace text_detail {
// Writes the `n` bytes at `in` to `out` (which may be `in`) with every a-z
// turned into its capital. A block of bytes at a time (sixteen with SSE2,
// else eight), the last block read first and written last (capitals stay
// capitals); shorter texts a byte at a time.
inline void capitals_into(char* out, const char* in, std::size_t n) {
#ifdef __SSE2__
  if (n >= 16) {
    auto capitals = [](const char* p) {
      return capitals_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    };
    const __m128i last = capitals(in + n - 16);
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), capitals(in + i));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), last);
    return;
  }
#endif
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) out[i] = capital_of(in[i]);
    return;
  }
  // Each byte a-z (and no byte of 128 or more) gets bit 5 cleared, with no
  // carry from one byte into the next.
  auto capitals = [](const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    const std::uint64_t low = x & kLow7;
    const std::uint64_t small =
        (low + kOnes * (0x80 - 'a')) & ~(low + kOnes * (0x80 - 'z' - 1)) & ~x & (kOnes * 0x80);
    return x ^ (small >> 2);
  };
  const std::uint64_t last = capitals(in + n - 8);
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    const std::uint64_t x = capitals(in + i);
    std::memcpy(out + i, &x, 8);
  }
  std::memcpy(out + n - 8, &last, 8);
}
}  // namespace text_detail

inline void write_capitals(char* out, std::string_view text) {
  text_detail::capitals_into(out, text.data(), text.size());
}

// A whole number nearest to numerator / 2, halves going to the even one.
std::int64_t half_to_even(std::int64_t numerator);

// Decimal digits of a number, with "-" before a negative one.
std::string decimal(std::int64_t value);

}  // namespace quillbox
