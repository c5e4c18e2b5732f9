// Conference tallies: per conference name, a join count and a message count.
//
// LogTallies hold this run's counts, one entry per distinct name, in the order
// in which the names first occurred in the callers log, with a hash index
// beside the entry order (a look-up gives what a pass in entry order would).
// StoredTallies hold the totals read from the store or seeded from CNAMES;
// their names need not be unique.
//
// Counts are 32-bit signed and stop at the 32-bit limits instead of wrapping.
// A table holds at most kMaxTallies entries; one more throws RunStop (65).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox {

constexpr std::size_t kMaxTallies = 32767;

struct ConferenceTally {
  std::string name;
  std::int32_t joins = 0;
  std::int32_t messages = 0;
};

struct LogTallies {
  std::vector<ConferenceTally> entries;
  std::unordered_map<std::string, std::size_t> index;  // name -> entry
};

struct StoredTallies {
  std::vector<ConferenceTally> entries;
};

enum class TallyKind { kJoin, kMessage };

// The tally step: adds 1 of `kind` to the entry named `name`, appending a new
// entry when there is none. An empty name counts nothing.
void tally(LogTallies& tallies, std::string_view name, TallyKind kind);

// Adds `b` to `a`, stopping at the limits of a 32-bit signed count.
std::int32_t saturating_add(std::int32_t a, std::int64_t b);

// Throws RunStop (65) when a table would pass kMaxTallies entries.
void check_table_room(std::size_t entries_after, const char* what);

}  // namespace quillbox
