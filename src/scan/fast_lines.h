// The fast path of the caller-log scan over one buffer of log bytes.
//
// It skips, sixty-four bytes at a time, every byte that cannot matter. It stops
// at an event: a NUL, a Ctrl-Z, an LF whose preceding byte is not a CR (a lone
// LF, a character of the line; at `p` the byte before counts as not a CR), or a
// possible middle of "CONFERENCE JOINED" or "MESSAGE LEFT" (an E after a C or G
// and two bytes before a J or L, in either case). Every occurrence of either
// text, in any letter case, holds such an E at a fixed place, so a line without
// events counts nothing. At a possible middle it checks the whole text in
// place; a line that holds it is shaped (line_shape.h), from the masks of its
// 64 bytes when it is short and holds no other event, else by
// shape_of_line(), and its name is cut by cut_of_shape() straight from the
// buffer and put in capitals. The fast path gives up, naming the line start,
// at every line it cannot read plainly (a NUL, Ctrl-Z or lone LF in it, or
// more than kMaxLineLength characters), and at a line the buffer does not
// hold to its end; the caller goes on from there.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/chunk_tallies.h"
#include "scan/line_shape.h"

namespace quillbox {

// Bytes after the buffer's data that the fast path may read (their values
// do not matter).
constexpr std::size_t kFastPadding = 128;

enum class EventKernel {
  kBest,      // the fastest this processor supports
  kPortable,  // plain integer arithmetic, on any processor
};

struct FastBlock {
  const unsigned char* data = nullptr;
  std::size_t n = 0;      // bytes of data
  bool at_eof = false;    // no bytes follow: the last line ends at n
  std::size_t plain = 0;  // the caller knows that no CR lies in [0, plain)
};

struct FastStop {
  enum Kind {
    kCarry,  // the line at `at` is unfinished: keep it and read on
    kExact,  // the line at `at` is not plain: the text reader reads it
    kFull,   // the tallies hold more than kMaxTallies names
  } kind = kCarry;
  std::size_t at = 0;
  std::size_t resume = 0;  // kCarry: where to look for events again, at or after `at`
  bool skip_lf = false;    // a CR ends the bytes before `at`: an LF next belongs to it
};

// Scans `block` from `floor`, a line start after which nothing is done yet,
// looking for events from `p` on, and counts into `tallies`. `name_room`
// has room for kMaxLineLength + kFastPadding bytes.
FastStop scan_fast_lines(const FastBlock& block, std::size_t floor, std::size_t p,
                         EventKernel kernel, ChunkTallies& tallies, char* name_room);

// The shape the quick path gives `line` (as a line start sees it: after a
// CR, and ending at a CR) when it takes the line: less than 64 bytes, no CR,
// one of the two texts and no other event. False when it leaves the line to
// the general path (or the line counts nothing). For the tests and the fuzz
// target, which check that it agrees with shape_of_line().
bool quick_line_shape(std::string_view line, EventKernel kernel, LineShape& shape);

// The 64 bytes at `in` in capitals, into `out`, as the kernel's lanes put a
// name in capitals. For the test that checks them against capital_of().
void kernel_capitals(const unsigned char* in, char* out, EventKernel kernel);

// True when the vector kernel runs on this processor.
bool vector_kernel_available();

}  // namespace quillbox
