// The log tallies: this run's counts per conference name, one entry per
// distinct name, in the order in which the names first occurred in the
// callers log, with an index beside the entry order (a look-up gives what a
// pass in entry order would). The index is the scan's one name table
// (chunk_tallies.h). The tally itself and its limits are shared by every
// step (common/tally.h).
//
// A table holds at most kMaxTallies entries; one more throws RunStop (65).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/chunk_tallies.h"
#include "common/tally.h"

namespace quillbox {

// Entry numbers by name. Names are numbered in the order they are added, so
// entry k of `table` holds the name of the log tallies' entry k (its counts
// are not kept there).
struct NameIndex {
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  ChunkTallies table;

  // The entry number of `name`, kAbsent when it has none.
  std::size_t find(std::string_view name) const;
  // Adds `name` as entry number `entry`, which must be size(), unless it is
  // there already; whether it was added.
  bool emplace(std::string_view name, std::size_t entry);
  std::size_t size() const { return table.entries.size(); }
  // Room for `count` names.
  void reserve(std::size_t count) { reserve_chunk(table, count); }
};

struct LogTallies {
  std::vector<ConferenceTally> entries;
  NameIndex index;  // name -> entry
};

// The tally step: adds 1 of `kind` to the entry named `name`, appending a new
// entry when there is none. An empty name counts nothing.
void tally(LogTallies& tallies, std::string_view name, TallyKind kind);

// Adds every entry of `chunk`, in its order, to `tallies`: counts add up on
// an existing name (stopping at the 32-bit limit), a new name is appended.
// Throws RunStop (65) when they would pass kMaxTallies entries.
void merge_chunk(const ChunkTallies& chunk, LogTallies& tallies);

// The log tallies of `chunk`, whose table becomes their index.
void take_chunk(ChunkTallies&& chunk, LogTallies& tallies);

}  // namespace quillbox
