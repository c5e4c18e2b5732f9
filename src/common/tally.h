// The plain types every step shares: one conference's tally, the most
// entries a table of them holds, and the arithmetic of counts. The scan
// counts into tallies, the store keeps them, the report shows them; none of
// those layers owns these.
//
// Counts are 32-bit signed and stop at the 32-bit limits instead of wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillbox {

constexpr std::size_t kMaxTallies = 32767;

struct ConferenceTally {
  std::string name;
  std::int32_t joins = 0;
  std::int32_t messages = 0;
};

// Adds `b` to `a`, stopping at the limits of a 32-bit signed count.
std::int32_t saturating_add(std::int32_t a, std::int64_t b);

// Throws RunStop (65) when a table would pass kMaxTallies entries; `what`
// names what filled it ("the callers log", "CNAMES", ...).
void check_table_room(std::size_t entries_after, const char* what);

}  // namespace quillbox
