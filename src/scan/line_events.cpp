#include "scan/line_events.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace quillbox {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The top bit of every byte of `x` that equals `c`, exactly (no carries
// between bytes).
std::uint64_t bytes_equal(std::uint64_t x, unsigned char c) {
  std::uint64_t y = x ^ (kOnes * c);
  std::uint64_t t = (y & kLow7) + kLow7;
  return ~(t | y | kLow7);
}

bool is_event_byte(const unsigned char* data, std::size_t i, std::size_t from) {
  unsigned char c = data[i];
  if (c == 0 || c == 26) return true;
  if (c == '\n') return i == from || data[i - 1] != '\r';
  if ((c | 0x20) != 'e' || data[i + 1] != ' ') return false;
  unsigned char k = static_cast<unsigned char>(data[i + 2] | 0x20);
  return k == 'j' || k == 'l';
}

EventFound next_event_bytes(const unsigned char* data, std::size_t from, std::size_t n) {
  std::size_t last_cr = kNoCr;
  for (std::size_t i = from; i < n; ++i) {
    if (is_event_byte(data, i, from)) return {i, last_cr};
    if (data[i] == '\r') last_cr = i;
  }
  return {n, last_cr};
}

// The position of the highest set bit.
std::size_t top_bit(std::uint64_t x) { return 63 - static_cast<std::size_t>(std::countl_zero(x)); }

EventFound next_event_words(const unsigned char* data, std::size_t from, std::size_t n) {
  if constexpr (std::endian::native != std::endian::little) {
    return next_event_bytes(data, from, n);
  } else {
    constexpr std::uint64_t kBlanks = kOnes * 0x20;
    std::uint64_t carry_cr = 0;  // top bit of a byte: the byte before it is a CR
    std::size_t last_cr = kNoCr;
    for (std::size_t base = from; base < n; base += 8) {
      std::uint64_t x = load64(data + base);
      std::uint64_t x1 = load64(data + base + 1);
      std::uint64_t x2 = load64(data + base + 2);
      std::uint64_t cr = bytes_equal(x, '\r');
      std::uint64_t lone_lf = bytes_equal(x, '\n') & ~((cr << 8) | carry_cr);
      std::uint64_t special = bytes_equal(x, 0) | bytes_equal(x, 26);
      std::uint64_t folded2 = x2 | kBlanks;
      std::uint64_t middle = bytes_equal(x | kBlanks, 'e') & bytes_equal(x1, ' ') &
                             (bytes_equal(folded2, 'j') | bytes_equal(folded2, 'l'));
      std::uint64_t events = special | lone_lf | middle;
      std::size_t left = n - base;
      std::uint64_t seen_cr = cr;
      if (left < 8) {
        events &= (std::uint64_t{1} << (8 * left)) - 1;
        seen_cr &= (std::uint64_t{1} << (8 * left)) - 1;
      }
      if (events != 0) {
        std::size_t bit = static_cast<std::size_t>(std::countr_zero(events));
        std::uint64_t before = seen_cr & ((std::uint64_t{1} << bit) - 1);
        if (before != 0) last_cr = base + top_bit(before) / 8;
        return {base + bit / 8, last_cr};
      }
      if (seen_cr != 0) last_cr = base + top_bit(seen_cr) / 8;
      carry_cr = (cr >> 63) << 7;
    }
    return {n, last_cr};
  }
}

#ifdef QUILLBOX_X86_VECTORS

__attribute__((target("avx2"))) std::uint64_t mask64(__m256i lo, __m256i hi) {
  std::uint32_t a = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo));
  std::uint32_t b = static_cast<std::uint32_t>(_mm256_movemask_epi8(hi));
  return a | (static_cast<std::uint64_t>(b) << 32);
}

__attribute__((target("avx2"))) __m256i load(const unsigned char* q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

struct Masks {
  std::uint64_t cr, lf, special, middle;
};

__attribute__((target("avx2"))) Masks masks_avx2(const unsigned char* p) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i nul = _mm256_setzero_si256();
  const __m256i ctrl_z = _mm256_set1_epi8(26);
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i e = _mm256_set1_epi8('e');
  const __m256i j = _mm256_set1_epi8('j');
  const __m256i l = _mm256_set1_epi8('l');
  __m256i a0 = load(p), a1 = load(p + 32);
  __m256i b0 = load(p + 1), b1 = load(p + 33);
  __m256i c0 = _mm256_or_si256(load(p + 2), blank), c1 = _mm256_or_si256(load(p + 34), blank);
  Masks m;
  m.cr = mask64(_mm256_cmpeq_epi8(a0, cr), _mm256_cmpeq_epi8(a1, cr));
  m.lf = mask64(_mm256_cmpeq_epi8(a0, lf), _mm256_cmpeq_epi8(a1, lf));
  m.special = mask64(_mm256_or_si256(_mm256_cmpeq_epi8(a0, nul), _mm256_cmpeq_epi8(a0, ctrl_z)),
                     _mm256_or_si256(_mm256_cmpeq_epi8(a1, nul), _mm256_cmpeq_epi8(a1, ctrl_z)));
  __m256i m0 = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a0, blank), e), _mm256_cmpeq_epi8(b0, blank)),
      _mm256_or_si256(_mm256_cmpeq_epi8(c0, j), _mm256_cmpeq_epi8(c0, l)));
  __m256i m1 = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a1, blank), e), _mm256_cmpeq_epi8(b1, blank)),
      _mm256_or_si256(_mm256_cmpeq_epi8(c1, j), _mm256_cmpeq_epi8(c1, l)));
  m.middle = mask64(m0, m1);
  return m;
}

__attribute__((target("avx2"))) EventFound next_event_avx2(const unsigned char* data,
                                                           std::size_t from, std::size_t n) {
  std::uint64_t carry_cr = 0;  // 1: the byte before this stretch is a CR
  std::size_t last_cr = kNoCr;
  for (std::size_t base = from; base < n; base += 64) {
    Masks m = masks_avx2(data + base);
    std::uint64_t events = m.special | m.middle | (m.lf & ~((m.cr << 1) | carry_cr));
    std::uint64_t seen_cr = m.cr;
    std::size_t left = n - base;
    if (left < 64) {
      events &= (std::uint64_t{1} << left) - 1;
      seen_cr &= (std::uint64_t{1} << left) - 1;
    }
    if (events != 0) {
      std::size_t bit = static_cast<std::size_t>(std::countr_zero(events));
      std::uint64_t before = seen_cr & ((std::uint64_t{1} << bit) - 1);
      if (before != 0) last_cr = base + top_bit(before);
      return {base + bit, last_cr};
    }
    if (seen_cr != 0) last_cr = base + top_bit(seen_cr);
    carry_cr = m.cr >> 63;
  }
  return {n, last_cr};
}

bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kHaveAvx2 = detect_avx2();

#endif

}  // namespace

bool vector_events_available() {
#ifdef QUILLBOX_X86_VECTORS
  return kHaveAvx2;
#else
  return false;
#endif
}

EventFound next_event(const unsigned char* data, std::size_t from, std::size_t n,
                      EventKernel kernel) {
#ifdef QUILLBOX_X86_VECTORS
  if (kernel == EventKernel::kBest && kHaveAvx2) return next_event_avx2(data, from, n);
#else
  (void)kernel;
#endif
  return next_event_words(data, from, n);
}

}  // namespace quillbox
