/*
 * Finds the next event and the last CR before it by reducing each 64-byte window to two bit masks
 * and then working on the masks alone. A plain word version and an AVX2 version build the same
 * masks, and one search template runs over either. A CR in a window's last byte is carried into
 * the next window, so that an LF there is judged rightly. The window a search stops in is left in
 * the caller's cursor for the next search; reaching the end empties the cursor.
 */
#include "scan/line_events.h"

#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace quillbox {
namespace {

// CRs and events of the 64 bytes at a window, bit k for byte k; `carry_cr`
// is 1 when the byte before the window is a CR.
struct Window {
  // Kept apart from the events because a CR is not one: it only yields last_cr and excuses the LF
  // after it.
  std::uint64_t cr;
  std::uint64_t events;
};

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The top bit of every byte of `x` that equals `c`, exactly.
std::uint64_t bytes_equal(std::uint64_t x, unsigned char c) {
  std::uint64_t y = x ^ (kOnes * c);
  // Each byte sum is at most 0x7F + 0x7F = 0xFE, so no carry reaches the next byte and the answer
  // is exact. A matching byte has y = 0 and sum 0x7F, which leaves its top bit clear and so set in
  // the result.
  std::uint64_t t = (y & kLow7) + kLow7;
  return ~(t | y | kLow7);
}

// The eight top bits of a word's bytes, as bits 0 to 7 in memory order.
unsigned pack_bytes(std::uint64_t top_bits) {
  unsigned char bytes[8];
  // Going through memory keeps bit k for byte k whatever the processor's byte order.
  std::memcpy(bytes, &top_bits, 8);
  unsigned packed = 0;
  for (unsigned k = 0; k < 8; ++k) packed |= static_cast<unsigned>(bytes[k] >> 7) << k;
  return packed;
}

// Reads 66 bytes from p, since the last word is also loaded two bytes further on; kEventPadding
// covers this for a window that begins before `n`.
Window window_words(const unsigned char* p, std::uint64_t carry_cr) {
  constexpr std::uint64_t kBlanks = kOnes * 0x20;
  std::uint64_t cr = 0, lf = 0, special = 0, middle = 0;
  for (unsigned w = 0; w < 8; ++w) {
    const unsigned char* q = p + 8 * w;
    std::uint64_t x = load_word(q);
    std::uint64_t x2 = load_word(q + 2) | kBlanks;
    // The loads at q + 1 and q + 2 line up the three bytes of a possible text, so one AND tests
    // eight places at once, also across word and window borders.
    std::uint64_t m = bytes_equal(x | kBlanks, 'e') & bytes_equal(load_word(q + 1), ' ') &
                      (bytes_equal(x2, 'j') | bytes_equal(x2, 'l'));
    cr |= std::uint64_t{pack_bytes(bytes_equal(x, '\r'))} << (8 * w);
    lf |= std::uint64_t{pack_bytes(bytes_equal(x, '\n'))} << (8 * w);
    special |= std::uint64_t{pack_bytes(bytes_equal(x, 0) | bytes_equal(x, 26))} << (8 * w);
    middle |= std::uint64_t{pack_bytes(m)} << (8 * w);
  }
  // Shifting the CRs up by one puts each on the byte after it: a CR at bit 4 removes an LF at bit
  // 5. The shift loses bit 63 and leaves bit 0 empty, which is where carry_cr comes in.
  return {cr, special | middle | (lf & ~((cr << 1) | carry_cr))};
}

#ifdef QUILLBOX_X86_VECTORS

__attribute__((target("avx2"))) std::uint64_t mask64(__m256i lo, __m256i hi) {
  // The mask comes back as a signed int; without this cast a match in byte 31 would be
  // sign-extended over the upper half.
  std::uint32_t a = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo));
  std::uint32_t b = static_cast<std::uint32_t>(_mm256_movemask_epi8(hi));
  return a | (static_cast<std::uint64_t>(b) << 32);
}

__attribute__((target("avx2"))) __m256i load(const unsigned char* q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

// Must give the same bits as window_words() for the same input, or the two kernels would report
// different events.
__attribute__((target("avx2"))) Window window_avx2(const unsigned char* p, std::uint64_t carry_cr) {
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
  std::uint64_t crs = mask64(_mm256_cmpeq_epi8(a0, cr), _mm256_cmpeq_epi8(a1, cr));
  std::uint64_t lfs = mask64(_mm256_cmpeq_epi8(a0, lf), _mm256_cmpeq_epi8(a1, lf));
  __m256i s0 = _mm256_or_si256(_mm256_cmpeq_epi8(a0, nul), _mm256_cmpeq_epi8(a0, ctrl_z));
  __m256i s1 = _mm256_or_si256(_mm256_cmpeq_epi8(a1, nul), _mm256_cmpeq_epi8(a1, ctrl_z));
  __m256i m0 = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a0, blank), e), _mm256_cmpeq_epi8(b0, blank)),
      _mm256_or_si256(_mm256_cmpeq_epi8(c0, j), _mm256_cmpeq_epi8(c0, l)));
  __m256i m1 = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a1, blank), e), _mm256_cmpeq_epi8(b1, blank)),
      _mm256_or_si256(_mm256_cmpeq_epi8(c1, j), _mm256_cmpeq_epi8(c1, l)));
  std::uint64_t others = mask64(_mm256_or_si256(s0, m0), _mm256_or_si256(s1, m1));
  return {crs, others | (lfs & ~((crs << 1) | carry_cr))};
}

bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool kHaveAvx2 = detect_avx2();

#endif

// `x` must not be 0; the callers test that first.
std::size_t top_bit(std::uint64_t x) { return 63 - static_cast<std::size_t>(std::countl_zero(x)); }

// The case of 64 is separate because shifting a 64-bit value by 64 is undefined. below(3) is 7,
// the bits 0 to 2.
std::uint64_t below(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

template <bool vector>
inline __attribute__((always_inline)) Window compute(const unsigned char* p, std::uint64_t carry) {
#ifdef QUILLBOX_X86_VECTORS
  if constexpr (vector) return window_avx2(p, carry);
#endif
  return window_words(p, carry);
}

// The search itself, written once for both kernels; `vector` picks the
// window function.
template <bool vector>
inline __attribute__((always_inline)) EventFound search(const unsigned char* data,
                                                        std::size_t from, std::size_t n,
                                                        EventCursor& c) {
  std::size_t base;
  Window w;
  if (c.base != kNoCr && from >= c.base && from - c.base < 64) {
    base = c.base;
    // These masks were cut at `n` and given their carry when first computed, so neither is done
    // again.
    w = {c.cr, c.events};
  } else {
    base = from;
    w = compute<vector>(data + base, 0);
    if (n - base < 64) {
      w.cr &= below(n - base);
      w.events &= below(n - base);
    }
  }
  // With base 64 and `from` 70 this clears bits 0 to 5, the bytes already passed.
  std::uint64_t skip = below(from - base);
  std::uint64_t events = w.events & ~skip;
  std::uint64_t crs = w.cr & ~skip;
  // The last window seen to hold a CR, and its CRs: the last CR is worked
  // out only when the search stops.
  std::size_t cr_base = base;
  std::uint64_t cr_bits = 0;
  for (;;) {
    if (events != 0) {
      std::size_t bit = static_cast<std::size_t>(std::countr_zero(events));
      // CRs behind the event must not count: with an event at bit 10 and CRs at bits 4 and 20,
      // last_cr is base + 4.
      std::uint64_t before = crs & below(bit);
      if (before != 0) {
        cr_base = base;
        cr_bits = before;
      }
      // Stores the masks without `skip` applied, as the next search makes its own from its `from`.
      c = {base, w.cr, w.events};
      return {base + bit, cr_bits == 0 ? kNoCr : cr_base + top_bit(cr_bits)};
    }
    // A window without CRs leaves the earlier note alone, so last_cr may lie many windows back.
    if (crs != 0) {
      cr_base = base;
      cr_bits = crs;
    }
    std::uint64_t carry = w.cr >> 63;
    base += 64;
    if (base >= n) {
      c.base = kNoCr;
      return {n, cr_bits == 0 ? kNoCr : cr_base + top_bit(cr_bits)};
    }
    w = compute<vector>(data + base, carry);
    if (n - base < 64) {
      w.cr &= below(n - base);
      w.events &= below(n - base);
    }
    events = w.events;
    crs = w.cr;
  }
}

}  // namespace

bool vector_events_available() {
#ifdef QUILLBOX_X86_VECTORS
  return kHaveAvx2;
#else
  return false;
#endif
}

#ifdef QUILLBOX_X86_VECTORS
// The template is forced inline into this function so that its loop, too, is compiled for AVX2,
// and window_avx2() can be inlined into it.
__attribute__((target("avx2"))) static EventFound search_avx2(const unsigned char* data,
                                                             std::size_t from, std::size_t n,
                                                             EventCursor& c) {
  return search<true>(data, from, n, c);
}
#endif

EventFound next_event(const unsigned char* data, std::size_t from, std::size_t n,
                      EventKernel kernel, EventCursor& cursor) {
#ifdef QUILLBOX_X86_VECTORS
  // The processor test has to guard this call, because AVX2 instructions fault where they are not
  // supported; kBest then falls through to the portable search.
  if (kernel == EventKernel::kBest && kHaveAvx2) return search_avx2(data, from, n, cursor);
#else
  (void)kernel;
#endif
  return search<false>(data, from, n, cursor);
}

}  // namespace quillbox
