// The tallies of one stretch of a callers log, kept compactly while several
// stretches are scanned at once.
//
// Entries stay in the order in which their names first occurred in the
// stretch; the names lie one after another in one buffer, and an open-address
// index of entry numbers finds them. A name is counted as it is given: the
// caller passes only names that the scanner cut (an empty name counts
// nothing). Counts stop at the 32-bit limit instead of wrapping. The names
// buffer keeps kNameSpare spare bytes at its end so that names can be
// compared a word at a time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "scan/tallies.h"

namespace quillbox {

struct ChunkTally {
  std::uint32_t name_at = 0;    // where the name starts in ChunkTallies::names
  std::uint32_t name_size = 0;
  std::uint32_t hash = 0;
  std::int32_t joins = 0;
  std::int32_t messages = 0;
};

constexpr std::size_t kNameSpare = 16;

struct ChunkTallies {
  std::vector<char> names;
  std::vector<ChunkTally> entries;
  std::vector<std::uint64_t> slots;  // 0: free, else hash << 32 | entry number + 1
};

// Adds 1 of `kind` to the entry named by the `size` bytes at `name`,
// appending a new entry when there is none; kNameSpare bytes past the name
// must be readable. An empty name counts nothing.
void chunk_tally(ChunkTallies& tallies, const char* name, std::size_t size, TallyKind kind);

std::string_view chunk_name(const ChunkTallies& tallies, const ChunkTally& entry);

// Adds every entry of `chunk`, in its order, to `tallies`: counts add up on
// an existing name, a new name is appended. Throws RunStop (65) when the
// table would pass kMaxTallies entries.
void merge_chunk(const ChunkTallies& chunk, LogTallies& tallies);

}  // namespace quillbox
