#include "scan/line_marks.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_AVX2_KERNEL 1
#include <immintrin.h>
#endif

namespace quillbox {
namespace {

bool mark_at(const unsigned char* p) {
  const unsigned char c = p[0];
  if (c == 0 || c == 26) return true;
  if (c == '\n') return p[-1] != '\r';
  // C, G, c and g with bits 0x24 set are all 0x67; J, L, j and l (and H,
  // N, h and n, which the scanner turns away) with bits 0x26 set are 0x6E.
  // The blank between is not tested: the few words that pass without it
  // cost less than the test on every byte.
  return (c | 0x20) == 'e' && (p[-1] | 0x24) == 0x67 && (p[2] | 0x26) == 0x6E;
}

// Writes the places of the set bits of `bits`, the word for the bytes from
// `base` on, from `at` on; the place after the last one written. `at` must
// have room for one place more than there are bits. Nearly every word holds
// no mark or one: the first place is written whether or not it is there and
// kept only when it is, so that such a word takes no branch that depends on
// the bytes.
inline std::uint32_t* add_places(std::uint64_t bits, std::size_t base, std::uint32_t* at) {
  // The lowest set bit's place; with the top bit set too, a word without
  // marks takes no branch of its own (and gives a place never kept).
  auto place = [base](std::uint64_t b) {
    return static_cast<std::uint32_t>(
        base + static_cast<std::size_t>(std::countr_zero(b | std::uint64_t{1} << 63)));
  };
  *at = place(bits);
  at += bits != 0;
  for (bits &= bits - 1; bits != 0; bits &= bits - 1) *at++ = place(bits);
  return at;
}

// The bits of the 64 bytes at p, the plain way.
void mark_word_plain(const unsigned char* p, std::uint64_t& marks, std::uint64_t& crs) {
  marks = crs = 0;
  for (unsigned i = 0; i < 64; ++i) {
    marks |= std::uint64_t{mark_at(p + i)} << i;
    crs |= std::uint64_t{p[i] == '\r'} << i;
  }
}

#ifdef QUILLBOX_AVX2_KERNEL
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m256i same_as(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }
inline std::uint64_t bits32(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// The test of mark_at() on the 32 bytes at p at once, and their CRs.
inline void mark32(const unsigned char* p, std::uint64_t& marks, std::uint64_t& crs) {
  const __m256i v = load32(p);
  const __m256i prev = load32(p - 1);
  // A NUL or a Ctrl-Z is the byte that the table holds at its low four bits
  // (0 at 0, 26 at 10, and elsewhere a byte with other low bits; a byte
  // with its top bit set looks up 0).
  const __m256i nul_or_ctrl_z = _mm256_cmpeq_epi8(
      v, _mm256_shuffle_epi8(
             _mm256_setr_epi8(0, -128, -128, -128, -128, -128, -128, -128, -128, -128, 26, -128,
                              -128, -128, -128, -128, 0, -128, -128, -128, -128, -128, -128, -128,
                              -128, -128, 26, -128, -128, -128, -128, -128),
             v));
  const __m256i lone_lf = _mm256_andnot_si256(same_as(prev, '\r'), same_as(v, '\n'));
  const __m256i texts = _mm256_and_si256(
      same_as(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), 'e'),
      _mm256_and_si256(same_as(_mm256_or_si256(prev, _mm256_set1_epi8(0x24)), 0x67),
                       same_as(_mm256_or_si256(load32(p + 2), _mm256_set1_epi8(0x26)), 0x6E)));
  marks = bits32(_mm256_or_si256(_mm256_or_si256(nul_or_ctrl_z, lone_lf), texts));
  crs = bits32(same_as(v, '\r'));
}

std::uint32_t* mark_run_avx2(const unsigned char* data, std::size_t words, std::uint32_t* marks,
                             std::uint64_t* crs) {
  for (std::size_t k = 0; k < words; ++k) {
    std::uint64_t m0, c0, m1, c1;
    mark32(data + 64 * k, m0, c0);
    mark32(data + 64 * k + 32, m1, c1);
    marks = add_places(m0 | m1 << 32, 64 * k, marks);
    crs[k] = c0 | c1 << 32;
  }
  return marks;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool kHaveAvx2 = false;
std::uint32_t* mark_run_avx2(const unsigned char*, std::size_t, std::uint32_t* marks,
                             std::uint64_t*) {
  return marks;
}
#endif

}  // namespace

void mark_run(const unsigned char* data, std::size_t n, MarkKernel kernel, MarkedBytes& out) {
  // Whole words of 64 bytes, reading into the padding after the run; the
  // marks and CRs past its end are then dropped, and the stops set.
  const std::size_t words = (n + 63) / 64;
  if (out.crs.size() < words + 1) {
    out.crs.resize(words + 1);
    out.marks.reset(new std::uint32_t[64 * words + 1]);
  }
  std::uint32_t* const first = out.marks.get();
  std::uint32_t* end = first;
  if (kernel == MarkKernel::kBest && kHaveAvx2) {
    end = mark_run_avx2(data, words, first, out.crs.data());
  } else {
    for (std::size_t k = 0; k < words; ++k) {
      std::uint64_t marks;
      mark_word_plain(data + 64 * k, marks, out.crs[k]);
      end = add_places(marks, 64 * k, end);
    }
  }
  while (end != first && end[-1] >= n) --end;
  *end = static_cast<std::uint32_t>(n);
  out.mark_count = static_cast<std::size_t>(end - first);
  if (n % 64 != 0) out.crs[words - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
  out.crs[words] = 0;
  out.crs[n / 64] |= std::uint64_t{1} << (n % 64);
}

}  // namespace quillbox
