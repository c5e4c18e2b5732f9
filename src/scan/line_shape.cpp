#include "scan/line_shape.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace quillbox {
namespace {

// Each text, and the character that the pass stops at to check for it.
constexpr std::string_view kJoined = "CONFERENCE JOINED";  // stops at its E before the blank
constexpr std::size_t kJoinedAt = 9;
constexpr std::string_view kLeft = "MESSAGE LEFT";  // the same
constexpr std::size_t kLeftAt = 6;
constexpr std::string_view kQmail = "VIA QMAIL";  // stops at its Q
constexpr std::size_t kQmailAt = 4;

// Case-blind comparison with a text of capitals and blanks.
bool text_at(const unsigned char* raw, std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    unsigned char want = static_cast<unsigned char>(text[k]);
    unsigned char got = raw[k];
    if (want != ' ') got = static_cast<unsigned char>(got & ~0x20u);
    if (got != want) return false;
  }
  return true;
}

// A possible occurrence of `text` with its stop character at `at`: true when
// the whole text stands there, within the `size` known bytes.
bool occurs(const unsigned char* line, std::size_t size, std::size_t at, std::string_view text,
            std::size_t stop_at) {
  if (at < stop_at) return false;
  std::size_t start = at - stop_at;
  return start + text.size() <= size && text_at(line + start, text);
}

void note_first(std::size_t& slot, std::size_t at) {
  if (slot == kNotFound) slot = at;
}

LineShape shape_bytes(const unsigned char* line, std::size_t size) {
  LineShape s;
  bool any = false;
  std::size_t i = 0;
  for (; i < size; ++i) {
    unsigned char c = line[i];
    if (c == '\r') break;
    if (c == 0 || c == '\n' || c == 26) s.special = true;
    if (c != ' ') {
      if (!any) s.first = i;
      any = true;
      s.last = i + 1;
    }
    if (c == ':') note_first(s.colon, i);
    if (c == '(') note_first(s.open, i);
    if (c == ')') note_first(s.close, i);
    if (c == '#') note_first(s.hash, i);
    if ((c | 0x20) == 'e' && line[i + 1] == ' ') {
      unsigned char k = static_cast<unsigned char>(line[i + 2] | 0x20);
      if (k == 'j' && !s.joined) s.joined = occurs(line, size, i, kJoined, kJoinedAt);
      if (k == 'l' && !s.left) s.left = occurs(line, size, i, kLeft, kLeftAt);
    }
    if ((c | 0x20) == 'q' && !s.qmail) s.qmail = occurs(line, size, i, kQmail, kQmailAt);
  }
  if (i < size) s.end = i;
  if (!any) s.first = s.last = i;
  return s;
}

#ifdef QUILLBOX_X86_VECTORS

struct Lanes {
  __m256i lo, hi;
};

__attribute__((target("avx2"))) Lanes load64(const unsigned char* p) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))};
}

__attribute__((target("avx2"))) std::uint64_t bits(__m256i lo, __m256i hi) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32);
}

__attribute__((target("avx2"))) std::uint64_t equal64(Lanes v, char c) {
  __m256i k = _mm256_set1_epi8(c);
  return bits(_mm256_cmpeq_epi8(v.lo, k), _mm256_cmpeq_epi8(v.hi, k));
}

__attribute__((target("avx2"))) Lanes fold64(Lanes v) {
  __m256i k = _mm256_set1_epi8(0x20);
  return {_mm256_or_si256(v.lo, k), _mm256_or_si256(v.hi, k)};
}

std::size_t first_bit(std::uint64_t m) {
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
  s.special = ((equal64(v, 0) | equal64(v, '\n') | equal64(v, 26)) & before) != 0;
  std::uint64_t solid = ~equal64(v, ' ') & before;
  s.first = solid == 0 ? s.end : static_cast<std::size_t>(std::countr_zero(solid));
  s.close = first_bit(equal64(v, ')') & before);
  if (joined) {
    s.joined = true;
    return true;
  }
  s.left = true;
  s.colon = first_bit(equal64(v, ':') & before);
  s.open = first_bit(equal64(v, '(') & before);
  s.hash = first_bit(equal64(v, '#') & before);
  Lanes folded = fold64(v);
  std::uint64_t e_blank = equal64(folded, 'e') & equal64(load64(line + 1), ' ') & before;
  if (e_blank != 0) {
    std::uint64_t j = e_blank & equal64(fold64(load64(line + 2)), 'j');
    for (; j != 0 && !s.joined; j &= j - 1) {
      s.joined = occurs(line, s.end, static_cast<std::size_t>(std::countr_zero(j)), kJoined, kJoinedAt);
    }
  }
  for (std::uint64_t q = equal64(folded, 'q') & before; q != 0 && !s.qmail; q &= q - 1) {
    s.qmail = occurs(line, s.end, static_cast<std::size_t>(std::countr_zero(q)), kQmail, kQmailAt);
  }
  return true;
}

bool have_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kAvx2 = have_avx2();

#endif

// Appends the bytes [from, to) of the line in capitals.
void append_capitals(std::string& name, const unsigned char* line, std::size_t from, std::size_t to) {
  std::size_t at = name.size();
  name.resize(at + (to - from));
  char* out = name.data() + at;
  for (std::size_t k = from; k < to; ++k) {
    unsigned char c = line[k];
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - ('a' - 'A'));
    *out++ = static_cast<char>(c);
  }
}

}  // namespace

LineShape shape_line(const unsigned char* line, std::size_t size, bool joined, EventKernel kernel) {
#ifdef QUILLBOX_X86_VECTORS
  if (kernel == EventKernel::kBest && kAvx2) {
    LineShape s;
    if (shape_short_avx2(line, size, joined, s)) return s;
  }
#else
  (void)kernel;
#endif
  LineShape s = shape_bytes(line, size);
  if (joined) s.joined = true;
  return s;
}

// The rules of classify_cleaned_line(), with every position taken in the raw
// line: the cleaned line is the bytes [first, last) in capitals, so its
// 1-based position p is the raw offset first + p - 1, and the first ":",
// "(", ")" and "#" of the raw line are those of the cleaned line (blanks are
// none of them).
LineEvent classify_shape(const unsigned char* line, const LineShape& s, std::string& name) {
  name.clear();
  if (s.joined) {
    if (s.close != kNotFound) append_capitals(name, line, s.first, s.close + 1);
    return LineEvent::kJoin;
  }
  if (!s.left) return LineEvent::kNone;
  auto position = [&](std::size_t at) -> std::size_t { return at == kNotFound ? 0 : at - s.first + 1; };
  if (s.qmail) {
    // From the "(" up to the second character before the "#", then its
    // first word moved behind the rest.
    if (s.open == kNotFound || s.hash == kNotFound || s.hash <= s.open) return LineEvent::kMessage;
    std::size_t stop = s.hash - 1;
    const void* blank = std::memchr(line + s.open, ' ', stop - s.open);
    if (blank == nullptr) return LineEvent::kMessage;
    std::size_t b = static_cast<std::size_t>(static_cast<const unsigned char*>(blank) - line);
    append_capitals(name, line, b + 1, stop);
    name.push_back(' ');
    append_capitals(name, line, s.open, b);
  } else if (s.close != kNotFound) {
    // From the second character after the ":" up to and including the ")".
    std::size_t p = position(s.colon);
    std::size_t q = position(s.close);
    if (p > q) return LineEvent::kMessage;
    append_capitals(name, line, s.first + p + 1, s.close + 1);
  } else {
    // From the second character after the ":" up to the second before the "#".
    std::size_t p = position(s.colon);
    std::size_t q = position(s.hash);
    if (q < p + 3) return LineEvent::kMessage;
    append_capitals(name, line, s.first + p + 1, s.first + q - 2);
  }
  return LineEvent::kMessage;
}

}  // namespace quillbox
