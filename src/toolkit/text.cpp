#include "toolkit/text.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillbox {

namespace {

// Writes the `n` bytes at `in` to `out` (which may be `in`) with every a-z
// turned into its capital. A block of bytes at a time (sixteen with SSE2,
// else eight), the last block read first and written last (capitals stay
// capitals); shorter texts a byte at a time.
void capitals_into(char* out, const char* in, std::size_t n) {
#ifdef __SSE2__
  if (n >= 16) {
    auto capitals = [](const char* p) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed compares: bytes of 128 or more are below 'a' and stay.
      const __m128i small = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)),
                                          _mm_cmplt_epi8(x, _mm_set1_epi8('z' + 1)));
      return _mm_sub_epi8(x, _mm_and_si128(small, _mm_set1_epi8('a' - 'A')));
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
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = static_cast<char>(in[i] - (in[i] >= 'a' && in[i] <= 'z' ? 'a' - 'A' : 0));
    }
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

}  // namespace

void to_capitals_in_place(std::string& text) {
  capitals_into(text.data(), text.data(), text.size());
}

void write_capitals(char* out, std::string_view text) {
  capitals_into(out, text.data(), text.size());
}

void assign_capitals(std::string& out, std::string_view text) {
  out.resize(text.size());
  capitals_into(out.data(), text.data(), text.size());
}

std::string to_capitals(std::string_view text) {
  std::string result(text);
  to_capitals_in_place(result);
  return result;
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

std::int64_t half_to_even(std::int64_t numerator) {
  // Floor division by 2, then round a remainder of one half to the even side.
  std::int64_t floor = numerator >= 0 ? numerator / 2 : -((-numerator + 1) / 2);
  bool half = (numerator - 2 * floor) != 0;
  if (half && (floor % 2 != 0)) ++floor;
  return floor;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace quillbox
