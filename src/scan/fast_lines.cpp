#include "scan/fast_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "platform/text_reader.h"
#include "scan/line_shape.h"
#include "scan/tally_queue.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILLBOX_X86_VECTORS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quillbox {

// A text as a case-blind compare needs it: each byte with its case bit set
// (case_bit_of()), and those bits (none for the blank); both padded with
// zeros to 32 bytes. A byte b stands for text byte k when (b | fold[k]) ==
// small[k]. Also the character an event stops at in it.
struct TextForm {
  unsigned char small[32];
  unsigned char fold[32];
  std::size_t size;
  std::size_t stop_at;
  unsigned head;  // a bit for each of its first 16 bytes (or all of them)
};

constexpr TextForm text_form(const char* text, std::size_t stop_at) {
  TextForm f{};
  while (text[f.size] != 0) {
    f.fold[f.size] = case_bit_of(text[f.size]);
    f.small[f.size] = static_cast<unsigned char>(text[f.size] | f.fold[f.size]);
    ++f.size;
  }
  f.stop_at = stop_at;
  f.head = f.size >= 16 ? 0xFFFFu : (1u << f.size) - 1;
  return f;
}

inline constexpr TextForm kJoinedText = text_form("CONFERENCE JOINED", 9);
inline constexpr TextForm kLeftText = text_form("MESSAGE LEFT", 6);
inline constexpr TextForm kQmailText = text_form("VIA QMAIL", 4);

// "CONFERENCE JOINED" when `joined`, else "MESSAGE LEFT", picked by address:
// which text a line holds is anyone's guess.
inline const TextForm& text_of(bool joined) {
  static constexpr const TextForm* kTexts[2] = {&kLeftText, &kJoinedText};
  return *kTexts[joined];
}

// Plain integers: eight words of eight bytes. Each comparison leaves the top
// bit of every byte set where it holds, exactly (no carries between bytes).
namespace portable {

struct Lanes {
  struct V {
    std::uint64_t w[8];
  };
  static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

  static V load(const unsigned char* p) {
    V v;
    std::memcpy(v.w, p, 64);
    return v;
  }
  static V eq(V v, unsigned char c) {
    for (std::uint64_t& x : v.w) {
      std::uint64_t y = x ^ (kOnes * c);
      x = ~(((y & kLow7) + kLow7) | y | kLow7);
    }
    return v;
  }
  static V both(V a, V b) {
    for (int k = 0; k < 8; ++k) a.w[k] &= b.w[k];
    return a;
  }
  static V but(V a, V b) {
    for (int k = 0; k < 8; ++k) a.w[k] &= ~b.w[k];
    return a;
  }
  static V either(V a, V b) {
    for (int k = 0; k < 8; ++k) a.w[k] |= b.w[k];
    return a;
  }
  static V set(V v, unsigned char bits) {
    for (std::uint64_t& x : v.w) x |= kOnes * bits;
    return v;
  }
  static void store(char* p, V v) { std::memcpy(p, v.w, 64); }
  static NameWords words(const V& v) { return {v.w[0], v.w[1], v.w[2], v.w[3]}; }
  static V capitals(V v) {
    // The bytes from kFirstSmall to kLastSmall (and none of 128 or more)
    // lose their case bit.
    static_assert(kCaseBit == 0x80 >> 2);
    for (std::uint64_t& x : v.w) {
      std::uint64_t low = x & kLow7;
      std::uint64_t from_first = low + kOnes * (0x80 - kFirstSmall);
      std::uint64_t past_last = low + kOnes * (0x80 - kLastSmall - 1);
      x ^= (from_first & ~past_last & ~x & (kOnes * 0x80)) >> 2;
    }
    return v;
  }
  // In three words (the last two may overlap: every text is 9 to 17
  // bytes), compared without a branch between them; reads exactly the
  // text's bytes.
  static bool text_at(const unsigned char* raw, const TextForm& f) {
    auto word = [](const unsigned char* p) { return name_word(reinterpret_cast<const char*>(p)); };
    std::size_t middle = f.size - 8 < 8 ? f.size - 8 : 8;
    std::size_t last = f.size - 8;
    const int first_ok = (word(raw) | word(f.fold)) == word(f.small);
    const int middle_ok = (word(raw + middle) | word(f.fold + middle)) == word(f.small + middle);
    const int last_ok = (word(raw + last) | word(f.fold + last)) == word(f.small + last);
    return (first_ok & middle_ok & last_ok) != 0;
  }
  // Without a branch, for it is taken at nearly every step of the scan.
  static std::uint64_t below(std::size_t count) {
    std::uint64_t all = std::uint64_t{0} - static_cast<std::uint64_t>(count >= 64);
    return ((std::uint64_t{1} << (count & 63)) - 1) | all;
  }
  // The top bits of a word's bytes gathered by one multiply: byte b's bit,
  // at 8b + 7, moves to 56 + b (no two partial products meet there).
  static std::uint64_t bits(V v) {
    std::uint64_t out = 0;
    for (int k = 0; k < 8; ++k) {
      std::uint64_t x = v.w[k];
      if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
      out |= (((x >> 7) & kOnes) * 0x0102040810204080ull >> 56) << (8 * k);
    }
    return out;
  }
};

}  // namespace portable

#ifdef QUILLBOX_X86_VECTORS
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,lzcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,lzcnt")
#endif

// AVX2 (with BMI1, BMI2 and LZCNT): two registers of 32 bytes.
namespace vector {

struct Lanes {
  struct V {
    __m256i lo, hi;
  };
  static V load(const unsigned char* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))};
  }
  static V eq(const V& v, unsigned char c) {
    __m256i k = _mm256_set1_epi8(static_cast<char>(c));
    return {_mm256_cmpeq_epi8(v.lo, k), _mm256_cmpeq_epi8(v.hi, k)};
  }
  static V both(const V& a, const V& b) {
    return {_mm256_and_si256(a.lo, b.lo), _mm256_and_si256(a.hi, b.hi)};
  }
  static V but(const V& a, const V& b) {
    return {_mm256_andnot_si256(b.lo, a.lo), _mm256_andnot_si256(b.hi, a.hi)};
  }
  static V either(const V& a, const V& b) {
    return {_mm256_or_si256(a.lo, b.lo), _mm256_or_si256(a.hi, b.hi)};
  }
  static V set(const V& v, unsigned char bits) {
    __m256i k = _mm256_set1_epi8(static_cast<char>(bits));
    return {_mm256_or_si256(v.lo, k), _mm256_or_si256(v.hi, k)};
  }
  static void store(char* p, const V& v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), v.hi);
  }
  static __m256i capitals32(__m256i v) {
    // The bytes from kFirstSmall to kLastSmall lose their case bit.
    __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(kFirstSmall));
    __m256i small =
        _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(kLastSmall - kFirstSmall)), t);
    return _mm256_xor_si256(v, _mm256_and_si256(small, _mm256_set1_epi8(kCaseBit)));
  }
  static V capitals(const V& v) { return {capitals32(v.lo), capitals32(v.hi)}; }
  static NameWords words(const V& v) {
    __m128i lo = _mm256_castsi256_si128(v.lo);
    __m128i hi = _mm256_extracti128_si256(v.lo, 1);
    return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(lo)),
            static_cast<std::uint64_t>(_mm_extract_epi64(lo, 1)),
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(hi)),
            static_cast<std::uint64_t>(_mm_extract_epi64(hi, 1))};
  }
  // The first 16 bytes in one comparison, then the last byte (again, for a
  // text of 16 bytes or fewer).
  static bool text_at(const unsigned char* raw, const TextForm& f) {
    __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.fold)));
    unsigned same = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.small)))));
    std::size_t last = f.size - 1;
    return (((same & f.head) == f.head) & ((raw[last] | f.fold[last]) == f.small[last])) != 0;
  }
  // BZHI keeps every bit from 64 on, but reads only the low byte of the
  // count: larger counts are cut to 64 first.
  static std::uint64_t below(std::size_t count) {
    return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(count < 64 ? count : 64));
  }
  static std::uint64_t bits(const V& v) {
    std::uint32_t lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(v.lo));
    std::uint32_t hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(v.hi));
    return lo | (static_cast<std::uint64_t>(hi) << 32);
  }
};

}  // namespace vector

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

#include "scan/fast_lines_impl.h"

#ifdef QUILLBOX_X86_VECTORS
namespace vector {

// The kernel over the vector lanes. Its templates are defined for any
// processor, so these entry points take the vector target and have every
// call in them inlined (flatten): the lanes' operations, which need that
// target, then inline too. Only the rare general path stays a call, and it
// uses no lanes. Where a compiler inlines less (an unoptimised build), the
// lanes cross calls as a V, a struct of 64 bytes that either target passes
// in memory, so the calls agree; they run only where the target does.
#define QUILLBOX_VECTOR_ENTRY __attribute__((target("avx2,bmi,bmi2,lzcnt"), flatten))

QUILLBOX_VECTOR_ENTRY bool quick_shape_avx2(const unsigned char* line, std::size_t len,
                                            LineShape& shape) {
  return quick_shape_of<Lanes>(line, len, shape);
}

QUILLBOX_VECTOR_ENTRY void capitals_avx2(const unsigned char* in, char* out) {
  Lanes::store(out, Lanes::capitals(Lanes::load(in)));
}

QUILLBOX_VECTOR_ENTRY FastStop scan_avx2(const FastBlock& block, std::size_t floor, std::size_t p,
                                         ChunkTallies& tallies, char* name_room) {
  return scan<Lanes>(block, floor, p, tallies, name_room);
}

}  // namespace vector

namespace {
bool detect_avx2() {
  // The kernel also uses the bit-manipulation instructions that every
  // processor with AVX2 has in practice (BMI1, BMI2 and LZCNT); all are
  // checked. LZCNT is bit 5 of ECX in the extended leaf.
  __builtin_cpu_init();
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  bool lzcnt = __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
  return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}
const bool kHaveAvx2 = detect_avx2();

// Whether `kernel` runs on the vector lanes here.
bool on_vectors(EventKernel kernel) { return kernel == EventKernel::kBest && kHaveAvx2; }
}  // namespace
#endif

bool vector_kernel_available() {
#ifdef QUILLBOX_X86_VECTORS
  return kHaveAvx2;
#else
  return false;
#endif
}

bool quick_line_shape(std::string_view line, [[maybe_unused]] EventKernel kernel,
                      LineShape& shape) {
  if (line.size() >= 64 || line.find('\r') != std::string_view::npos) return false;
  unsigned char buffer[1 + 64 + kFastPadding] = {'\r'};
  std::memcpy(buffer + 1, line.data(), line.size());
  buffer[1 + line.size()] = '\r';
#ifdef QUILLBOX_X86_VECTORS
  if (on_vectors(kernel)) return vector::quick_shape_avx2(buffer + 1, line.size(), shape);
#endif
  return quick_shape_of<portable::Lanes>(buffer + 1, line.size(), shape);
}

void kernel_capitals(const unsigned char* in, char* out, [[maybe_unused]] EventKernel kernel) {
#ifdef QUILLBOX_X86_VECTORS
  if (on_vectors(kernel)) return vector::capitals_avx2(in, out);
#endif
  portable::Lanes::store(out, portable::Lanes::capitals(portable::Lanes::load(in)));
}

FastStop scan_fast_lines(const FastBlock& block, std::size_t floor, std::size_t p,
                         [[maybe_unused]] EventKernel kernel, ChunkTallies& tallies,
                         char* name_room) {
#ifdef QUILLBOX_X86_VECTORS
  if (on_vectors(kernel)) return vector::scan_avx2(block, floor, p, tallies, name_room);
#endif
  return scan<portable::Lanes>(block, floor, p, tallies, name_room);
}

}  // namespace quillbox
