#include "scan/line_shape.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace quillbox {
namespace {

const LogTextForm& form(LogText t) { return kLogTextForms[static_cast<int>(t)]; }

std::uint64_t load_word(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A possible occurrence with its stop character at `at`: true when the
// whole text stands there, within the `size` known bytes.
bool occurs(const unsigned char* line, std::size_t size, std::size_t at, LogText text) {
  const LogTextForm& f = form(text);
  if (at < f.stop_at) return false;
  std::size_t start = at - f.stop_at;
  if (start + f.size > size) return false;
  return text == LogText::kJoined ? log_text_at<LogText::kJoined>(line + start)
                                  : log_text_at<LogText::kQmail>(line + start);
}

void note_first(std::size_t& slot, std::size_t at) {
  if (slot == kNotFound) slot = at;
}

void shape_bytes(const unsigned char* line, std::size_t size, bool joined, LineShape& s) {
  s = LineShape{};
  bool any = false;
  std::size_t i = 0;
  for (; i < size; ++i) {
    unsigned char c = line[i];
    if (c == '\r') break;
    if (c == 0 || c == '\n' || c == 26) s.special = true;
    if (c != ' ' && !any) {
      s.first = i;
      any = true;
    }
    if (c == ':') note_first(s.colon, i);
    if (c == '(') note_first(s.open, i);
    if (c == ')') note_first(s.close, i);
    if (c == '#') note_first(s.hash, i);
    if (!s.joined && (c | 0x20) == 'e' && line[i + 1] == ' ' && (line[i + 2] | 0x20) == 'j') {
      s.joined = occurs(line, size, i, LogText::kJoined);
    }
    if (!s.qmail && (c | 0x20) == 'q') s.qmail = occurs(line, size, i, LogText::kQmail);
  }
  if (i < size) s.end = i;
  if (!any) s.first = i;
  if (joined) s.joined = true;
}

#ifdef QUILLBOX_X86_VECTORS

struct Lanes {
  __m256i lo, hi;
};

__attribute__((target("avx2"))) inline Lanes load64(const unsigned char* p) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))};
}

__attribute__((target("avx2"))) inline std::uint64_t equal64(Lanes v, char c) {
  __m256i k = _mm256_set1_epi8(c);
  std::uint32_t lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v.lo, k)));
  std::uint32_t hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v.hi, k)));
  return lo | (static_cast<std::uint64_t>(hi) << 32);
}

__attribute__((target("avx2"))) inline Lanes eq(Lanes v, char c) {
  __m256i k = _mm256_set1_epi8(c);
  return {_mm256_cmpeq_epi8(v.lo, k), _mm256_cmpeq_epi8(v.hi, k)};
}

__attribute__((target("avx2"))) inline Lanes either(Lanes a, Lanes b) {
  return {_mm256_or_si256(a.lo, b.lo), _mm256_or_si256(a.hi, b.hi)};
}

__attribute__((target("avx2"))) inline Lanes both(Lanes a, Lanes b) {
  return {_mm256_and_si256(a.lo, b.lo), _mm256_and_si256(a.hi, b.hi)};
}

__attribute__((target("avx2"))) inline std::uint64_t mask(Lanes v) {
  std::uint32_t lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(v.lo));
  std::uint32_t hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(v.hi));
  return lo | (static_cast<std::uint64_t>(hi) << 32);
}

__attribute__((target("avx2"))) inline Lanes fold64(Lanes v) {
  __m256i k = _mm256_set1_epi8(0x20);
  return {_mm256_or_si256(v.lo, k), _mm256_or_si256(v.hi, k)};
}

inline std::size_t first_bit(std::uint64_t m) {
  return m == 0 ? kNotFound : static_cast<std::size_t>(std::countr_zero(m));
}

// A line whose CR stands within its first 64 bytes, the common case, in one
// pass of 64-bit masks. False when the line is longer.
__attribute__((target("avx2"))) bool shape_short_avx2(const unsigned char* line, std::size_t size,
                                                      bool joined, LineShape& s) {
  Lanes v = load64(line);
  std::uint64_t valid = size >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
  std::uint64_t cr = equal64(v, '\r') & valid;
  if (cr == 0) return false;
  s.end = static_cast<std::size_t>(std::countr_zero(cr));
  std::uint64_t before = (cr & (0 - cr)) - 1;
  s.special = (mask(either(either(eq(v, 0), eq(v, '\n')), eq(v, 26))) & before) != 0;
  std::uint64_t solid = ~equal64(v, ' ') & before;
  s.first = solid == 0 ? s.end : static_cast<std::size_t>(std::countr_zero(solid));
  s.close = first_bit(equal64(v, ')') & before);
  if (joined) {
    s.joined = true;
    return true;
  }
  s.colon = first_bit(equal64(v, ':') & before);
  s.open = first_bit(equal64(v, '(') & before);
  s.hash = first_bit(equal64(v, '#') & before);
  Lanes folded = fold64(v);
  std::uint64_t j =
      mask(both(both(eq(folded, 'e'), eq(load64(line + 1), ' ')), eq(fold64(load64(line + 2)), 'j'))) &
      before;
  s.joined = false;
  for (; j != 0 && !s.joined; j &= j - 1) {
    s.joined = occurs(line, s.end, static_cast<std::size_t>(std::countr_zero(j)), LogText::kJoined);
  }
  s.qmail = false;
  for (std::uint64_t q = equal64(folded, 'q') & before; q != 0 && !s.qmail; q &= q - 1) {
    s.qmail = occurs(line, s.end, static_cast<std::size_t>(std::countr_zero(q)), LogText::kQmail);
  }
  return true;
}

bool have_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kAvx2 = have_avx2();

#endif

// Writes the bytes [from, to) of the line in capitals, eight at a time; may
// write up to seven bytes more, and read up to seven bytes past `to`.
char* put_capitals(char* out, const unsigned char* line, std::size_t from, std::size_t to) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  for (std::size_t k = from; k < to; k += 8) {
    std::uint64_t x = load_word(line + k);
    // Bytes a-z (and no byte of 128 or more) get bit 5 cleared.
    std::uint64_t low = x & kLow7;
    std::uint64_t at_least_a = low + kOnes * (0x80 - 'a');
    std::uint64_t above_z = low + kOnes * (0x80 - 'z' - 1);
    std::uint64_t small = at_least_a & ~above_z & ~x & (kOnes * 0x80);
    x ^= small >> 2;
    std::memcpy(out + (k - from), &x, 8);
  }
  return out + (to - from);
}

}  // namespace

void shape_line(const unsigned char* line, std::size_t size, bool joined, EventKernel kernel,
                LineShape& shape) {
#ifdef QUILLBOX_X86_VECTORS
  if (kernel == EventKernel::kBest && kAvx2 && shape_short_avx2(line, size, joined, shape)) return;
#else
  (void)kernel;
#endif
  shape_bytes(line, size, joined, shape);
}

// The rules of classify_cleaned_line(), with every position taken in the raw
// line: the cleaned line is the bytes from `first` on (to the last that is
// not a blank) in capitals, so its 1-based position p is the raw offset
// first + p - 1, and the first ":", "(", ")" and "#" of the raw line are
// those of the cleaned line (blanks are none of them). Every cut ends at or
// before one of those, so the blanks at the line's end never matter.
std::size_t classify_shape(const unsigned char* line, const LineShape& s, char* name,
                           LineEvent& event) {
  if (s.joined) {
    event = LineEvent::kJoin;
    if (s.close == kNotFound) return 0;
    return static_cast<std::size_t>(put_capitals(name, line, s.first, s.close + 1) - name);
  }
  event = LineEvent::kMessage;
  auto position = [&](std::size_t at) -> std::size_t { return at == kNotFound ? 0 : at - s.first + 1; };
  if (s.qmail) {
    // From the "(" up to the second character before the "#", then its
    // first word moved behind the rest.
    if (s.open == kNotFound || s.hash == kNotFound || s.hash <= s.open) return 0;
    std::size_t stop = s.hash - 1;
    const void* blank = std::memchr(line + s.open, ' ', stop - s.open);
    if (blank == nullptr) return 0;
    std::size_t b = static_cast<std::size_t>(static_cast<const unsigned char*>(blank) - line);
    char* out = put_capitals(name, line, b + 1, stop);
    *out++ = ' ';
    out = put_capitals(out, line, s.open, b);
    return static_cast<std::size_t>(out - name);
  }
  std::size_t p = position(s.colon);
  if (s.close != kNotFound) {
    // From the second character after the ":" up to and including the ")".
    std::size_t q = position(s.close);
    if (p > q) return 0;
    return static_cast<std::size_t>(put_capitals(name, line, s.first + p + 1, s.close + 1) - name);
  }
  // From the second character after the ":" up to the second before the "#".
  std::size_t q = position(s.hash);
  if (q < p + 3) return 0;
  return static_cast<std::size_t>(put_capitals(name, line, s.first + p + 1, s.first + q - 2) - name);
}

}  // namespace quillbox
