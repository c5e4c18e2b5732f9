// Finding, in a block of a callers log, the few bytes that a fast scan must
// stop at, sixty-four bytes at a time.
//
// An event is a byte at position i that is
//   - NUL or Ctrl-Z (26): the line rules treat these specially;
//   - an LF whose preceding byte is not a CR (a lone LF, a character of the
//     line; on a fresh start the byte before `from` counts as not a CR);
//   - a possible middle of "CONFERENCE JOINED" or "MESSAGE LEFT": an E or e
//     at i, a blank at i + 1 and a J, j, L or l at i + 2.
// Every occurrence of either text in a line without NUL, in any letter case,
// holds such an E at a fixed place (the 10th character of the first text,
// the 7th of the second), so a stretch without events holds neither text.
// Events are a superset of what matters; the caller checks each one.
//
// The caller guarantees that kEventPadding bytes after `n` may be read; their
// values do not matter, and positions past `n` are never reported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillbox {

constexpr std::size_t kEventPadding = 72;
constexpr std::size_t kNoCr = static_cast<std::size_t>(-1);

enum class EventKernel {
  kBest,      // the fastest this processor supports
  kPortable,  // plain integer arithmetic, on any processor
};

struct EventFound {
  std::size_t at;       // the first event in [from, n), or n when there is none
  std::size_t last_cr;  // the last CR in [from, at), or kNoCr
};

// What one search learnt about the 64-byte window it stopped in, so that the
// next search from a later place in that window need not look at it again.
// Valid only for the same data and `n`, and only when nothing before the
// next `from` was treated differently from what the events say (the caller
// makes a fresh cursor after handing bytes to anything else).
struct EventCursor {
  std::size_t base = kNoCr;
  std::uint64_t cr = 0;
  std::uint64_t events = 0;
};

EventFound next_event(const unsigned char* data, std::size_t from, std::size_t n,
                      EventKernel kernel, EventCursor& cursor);

// True when next_event() has a vector version on this processor.
bool vector_events_available();

}  // namespace quillbox
