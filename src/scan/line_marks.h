// The search kernel of the fast scan: where, in a run of bytes, the next
// byte stands that the scan must look at. It decides nothing about what a
// line means; that is the scanner's (scanner.h).
//
// A mark is a byte that the line rules treat specially (a NUL, a Ctrl-Z, or
// an LF whose preceding byte is not a CR) or the E of a possible "CE J" or
// "GE L" in any letter case: every "CONFERENCE JOINED" and "MESSAGE LEFT" in
// a line without a NUL holds one, so a line without a mark counts nothing.
#pragma once

#include <cstddef>

namespace quillbox {

// The byte before `from` and kMarkPadding bytes after `end` must be
// readable; their values do not matter, except that the byte before `from`
// decides whether an LF at `from` is a mark.
constexpr std::size_t kMarkPadding = 64;

enum class MarkKernel {
  kBest,   // the fastest this processor supports
  kPlain,  // a byte at a time, on any processor
};

// The first mark in [from, end), or `end` when there is none. A possible
// text that `from` or `end` cuts short may or may not be reported.
std::size_t next_mark(const unsigned char* data, std::size_t from, std::size_t end, MarkKernel kernel);

// The first of the bytes [from, end) that is a CR, a NUL, a Ctrl-Z or an LF,
// or `end` when there is none.
std::size_t next_line_stop(const unsigned char* data, std::size_t from, std::size_t end, MarkKernel kernel);

// The place after the last CR in [from, at), or `from` when there is none.
std::size_t after_last_cr(const unsigned char* data, std::size_t from, std::size_t at, MarkKernel kernel);

}  // namespace quillbox
