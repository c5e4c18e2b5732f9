#include "scan/line_marks.h"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_AVX2_KERNEL 1
#include <immintrin.h>
#endif

namespace quillbox {
namespace {

bool special_byte(unsigned char c) { return c == 0 || c == 26 || c == '\n'; }

bool mark_at(const unsigned char* p) {
  const unsigned char c = p[0];
  if (c == 0 || c == 26) return true;
  if (c == '\n') return p[-1] != '\r';
  const unsigned char after = p[2] | 0x20;
  return (c | 0x20) == 'e' && p[1] == ' ' && (after == 'j' || after == 'l');
}

std::size_t next_mark_plain(const unsigned char* data, std::size_t from, std::size_t end) {
  while (from < end && !mark_at(data + from)) ++from;
  return from;
}

#ifdef QUILLBOX_AVX2_KERNEL
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi")
#endif

inline __m256i load32(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i same_as(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }

// 32 bytes at a time: the test of mark_at() on every byte at once.
std::size_t next_mark_avx2(const unsigned char* data, std::size_t from, std::size_t end) {
  const __m256i fold = _mm256_set1_epi8(0x20);
  for (std::size_t at = from; at < end; at += 32) {
    const unsigned char* p = data + at;
    const __m256i v = load32(p);
    const __m256i after = _mm256_or_si256(load32(p + 2), fold);
    __m256i marks = _mm256_or_si256(same_as(v, 0), same_as(v, 26));
    marks = _mm256_or_si256(marks, _mm256_andnot_si256(same_as(load32(p - 1), '\r'), same_as(v, '\n')));
    const __m256i texts =
        _mm256_and_si256(_mm256_and_si256(same_as(_mm256_or_si256(v, fold), 'e'), same_as(load32(p + 1), ' ')),
                         _mm256_or_si256(same_as(after, 'j'), same_as(after, 'l')));
    std::uint32_t bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(marks, texts)));
    if (end - at < 32) bits &= (std::uint32_t{1} << (end - at)) - 1;
    if (bits != 0) return at + static_cast<std::size_t>(_tzcnt_u32(bits));
  }
  return end;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}();
#endif

}  // namespace

std::size_t next_mark(const unsigned char* data, std::size_t from, std::size_t end, MarkKernel kernel) {
#ifdef QUILLBOX_AVX2_KERNEL
  if (kernel == MarkKernel::kBest && kHaveAvx2) return next_mark_avx2(data, from, end);
#else
  (void)kernel;
#endif
  return next_mark_plain(data, from, end);
}

bool holds_special_byte(const unsigned char* data, std::size_t from, std::size_t end) {
  for (; from < end; ++from) {
    if (special_byte(data[from])) return true;
  }
  return false;
}

}  // namespace quillbox
