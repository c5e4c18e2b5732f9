#include "scan/line_marks.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_AVX2_KERNEL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quillbox {
namespace {

bool stop_byte(unsigned char c) { return c == '\r' || c == 0 || c == 26 || c == '\n'; }

bool mark_at(const unsigned char* p) {
  const unsigned char c = p[0];
  if (c == 0 || c == 26) return true;
  if (c == '\n') return p[-1] != '\r';
  // C, G, c and g with bits 0x24 set are all 0x67; J, L, j and l (and H,
  // N, h and n, which the scanner turns away) with bits 0x26 set are 0x6E.
  return (c | 0x20) == 'e' && p[1] == ' ' && (p[-1] | 0x24) == 0x67 && (p[2] | 0x26) == 0x6E;
}

std::size_t next_mark_plain(const unsigned char* data, std::size_t from, std::size_t end) {
  while (from < end && !mark_at(data + from)) ++from;
  return from;
}

std::size_t next_line_stop_plain(const unsigned char* data, std::size_t from, std::size_t end) {
  while (from < end && !stop_byte(data[from])) ++from;
  return from;
}

std::size_t after_last_cr_plain(const unsigned char* data, std::size_t from, std::size_t at) {
  while (at > from && data[at - 1] != '\r') --at;
  return at;
}

#ifdef QUILLBOX_AVX2_KERNEL
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,lzcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,lzcnt")
#endif

inline __m256i load32(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i same_as(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }

// The test of mark_at() on the 32 bytes at p at once, a bit for each.
inline std::uint32_t marks32(const unsigned char* p) {
  const __m256i v = load32(p);
  const __m256i prev = load32(p - 1);
  __m256i marks = _mm256_or_si256(same_as(v, 0), same_as(v, 26));
  marks = _mm256_or_si256(marks, _mm256_andnot_si256(same_as(prev, '\r'), same_as(v, '\n')));
  const __m256i texts = _mm256_and_si256(
      _mm256_and_si256(same_as(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), 'e'), same_as(load32(p + 1), ' ')),
      _mm256_and_si256(same_as(_mm256_or_si256(prev, _mm256_set1_epi8(0x24)), 0x67),
                       same_as(_mm256_or_si256(load32(p + 2), _mm256_set1_epi8(0x26)), 0x6E)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(marks, texts)));
}

// 64 bytes a step, then the rest 32 at a time.
std::size_t next_mark_avx2(const unsigned char* data, std::size_t from, std::size_t end) {
  std::size_t at = from;
  for (; at + 64 <= end; at += 64) {
    const std::uint64_t bits = marks32(data + at) | std::uint64_t{marks32(data + at + 32)} << 32;
    if (bits != 0) return at + static_cast<std::size_t>(_tzcnt_u64(bits));
  }
  for (; at < end; at += 32) {
    std::uint32_t bits = marks32(data + at);
    if (end - at < 32) bits &= (std::uint32_t{1} << (end - at)) - 1;
    if (bits != 0) return at + static_cast<std::size_t>(_tzcnt_u32(bits));
  }
  return end;
}

std::size_t next_line_stop_avx2(const unsigned char* data, std::size_t from, std::size_t end) {
  for (std::size_t at = from; at < end; at += 32) {
    const __m256i v = load32(data + at);
    const __m256i stops = _mm256_or_si256(_mm256_or_si256(same_as(v, '\r'), same_as(v, '\n')),
                                          _mm256_or_si256(same_as(v, 0), same_as(v, 26)));
    std::uint32_t bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(stops));
    if (end - at < 32) bits &= (std::uint32_t{1} << (end - at)) - 1;
    if (bits != 0) return at + static_cast<std::size_t>(_tzcnt_u32(bits));
  }
  return end;
}

// Looks back 32 bytes at a time; may read bytes before `from` (never before
// data[0]) and after `at`.
std::size_t after_last_cr_avx2(const unsigned char* data, std::size_t from, std::size_t at) {
  while (at > from) {
    const std::size_t start = at >= 32 ? at - 32 : 0;
    std::uint32_t bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(same_as(load32(data + start), '\r')));
    if (at - start < 32) bits &= (std::uint32_t{1} << (at - start)) - 1;
    if (bits != 0) return std::max(from, start + 32 - static_cast<std::size_t>(_lzcnt_u32(bits)));
    if (start <= from) return from;
    at = start;
  }
  return from;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;  // LZCNT: bit 5 of ECX in the extended leaf
  const bool lzcnt = __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
  return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}();
#else
// Without the vector kernel, the plain loops stand in for it.
constexpr bool kHaveAvx2 = false;
std::size_t next_mark_avx2(const unsigned char* data, std::size_t from, std::size_t end) {
  return next_mark_plain(data, from, end);
}
std::size_t next_line_stop_avx2(const unsigned char* data, std::size_t from, std::size_t end) {
  return next_line_stop_plain(data, from, end);
}
std::size_t after_last_cr_avx2(const unsigned char* data, std::size_t from, std::size_t at) {
  return after_last_cr_plain(data, from, at);
}
#endif

bool vector_kernel(MarkKernel kernel) { return kernel == MarkKernel::kBest && kHaveAvx2; }

}  // namespace

std::size_t next_mark(const unsigned char* data, std::size_t from, std::size_t end, MarkKernel kernel) {
  return vector_kernel(kernel) ? next_mark_avx2(data, from, end) : next_mark_plain(data, from, end);
}

std::size_t next_line_stop(const unsigned char* data, std::size_t from, std::size_t end, MarkKernel kernel) {
  return vector_kernel(kernel) ? next_line_stop_avx2(data, from, end) : next_line_stop_plain(data, from, end);
}

std::size_t after_last_cr(const unsigned char* data, std::size_t from, std::size_t at, MarkKernel kernel) {
  return vector_kernel(kernel) ? after_last_cr_avx2(data, from, at) : after_last_cr_plain(data, from, at);
}

}  // namespace quillbox
