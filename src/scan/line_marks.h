// The search kernel of the fast scan: which bytes of a run of bytes the
// scan must look at, found in one pass over the run. It decides nothing
// about what a line means; that is the scanner's (scanner.h).
//
// A mark is a byte that the line rules treat specially (a NUL, a Ctrl-Z, or
// an LF whose preceding byte is not a CR) or an E after a C or G and two
// bytes before a J or L, in any letter case: every "CONFERENCE JOINED" and
// "MESSAGE LEFT" in a line without a NUL holds one, so a line without a mark
// counts nothing.
// Beside the marks the kernel notes the CRs, which end the lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillbox {

// The byte before the run and kMarkPadding bytes after it must be
// readable; their values do not matter, except that the byte before the
// run decides whether an LF at its start is a mark.
constexpr std::size_t kMarkPadding = 128;

enum class MarkKernel {
  kBest,   // the fastest this processor supports
  kPlain,  // a byte at a time, on any processor
};

// Bit i % 64 of word i / 64 stands for byte i of the run.
using ByteBits = std::vector<std::uint64_t>;

struct MarkedBytes {
  // The places of the marks, in order, and after them the run's length:
  // `mark_count` places, then the stop. Room for a mark at every byte, of
  // which only what is written takes memory.
  std::unique_ptr<std::uint32_t[]> marks;
  std::size_t mark_count = 0;
  // The CRs, and a bit at the run's length, the stop: no bit past it.
  ByteBits crs;
};

// The marks and the CRs of the `n` bytes at `data`; `n` is less than 2^32.
// A possible text that the run's end cuts short may or may not be marked.
void mark_run(const unsigned char* data, std::size_t n, MarkKernel kernel, MarkedBytes& out);

// The first byte at or after `from` whose bit is set in `bits` (a ByteBits'
// words, with a stop at or after `from`).
[[gnu::always_inline]] inline std::size_t next_bit(const std::uint64_t* bits, std::size_t from) {
  std::size_t k = from / 64;
  std::uint64_t word = bits[k] & (~std::uint64_t{0} << (from % 64));
  while (word == 0) word = bits[++k];
  return 64 * k + static_cast<std::size_t>(std::countr_zero(word));
}

// The place after the last byte in [from, at) whose bit is set in `bits`
// (a ByteBits' words; `at` is at most the run's length), or `from` when
// there is none.
[[gnu::always_inline]] inline std::size_t after_last_bit(const std::uint64_t* bits,
                                                         std::size_t from, std::size_t at) {
  std::size_t k = at / 64;
  std::uint64_t word = bits[k] & ((std::uint64_t{1} << (at % 64)) - 1);
  while (word == 0) {
    if (64 * k <= from) return from;
    word = bits[--k];
  }
  const std::size_t after = 64 * k + 64 - static_cast<std::size_t>(std::countl_zero(word));
  return after > from ? after : from;
}

}  // namespace quillbox
