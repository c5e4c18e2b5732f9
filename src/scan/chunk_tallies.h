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

#include <bit>
#include <cstdint>
#include <cstring>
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

constexpr std::size_t kNameSpare = 32;

struct ChunkTallies {
  std::vector<char> names;
  std::vector<ChunkTally> entries;
  std::vector<std::uint64_t> slots;  // 0: free, else hash << 32 | entry number + 1
};

// Names of up to kShortName bytes are hashed and compared as four words,
// zero past the name's end.
constexpr std::size_t kShortName = 32;

inline std::uint64_t name_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The bytes of word k (0 to 3) of a name of `size` bytes set, the rest zero.
inline std::uint64_t name_word_mask(std::size_t size, std::size_t k) {
  std::size_t left = size > 8 * k ? size - 8 * k : 0;
  std::size_t bytes = left < 8 ? left : 8;
  if constexpr (std::endian::native == std::endian::little) {
    return bytes == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * bytes);
  } else {
    return bytes == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * bytes);
  }
}

inline std::uint32_t hash_short_name(const std::uint64_t (&w)[4], std::size_t size) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  constexpr std::uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t h = ((w[0] ^ w[2]) * kMul) ^ ((w[1] ^ (w[3] >> 1)) * kMul2) ^ size;
  h += w[2] * kMul2 + w[3];
  h ^= h >> 31;
  h *= kMul;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

// The entry of the short name with words `w` (zero past its end), or null.
inline ChunkTally* find_short_name(ChunkTallies& t, const std::uint64_t (&w)[4], std::size_t size,
                                   std::uint32_t hash) {
  if (t.slots.empty()) return nullptr;
  std::size_t mask = t.slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::uint64_t slot = t.slots[at];
    if (slot == 0) return nullptr;
    if ((slot >> 32) != hash) continue;
    ChunkTally& entry = t.entries[static_cast<std::uint32_t>(slot) - 1];
    const char* stored = t.names.data() + entry.name_at;
    std::uint64_t differ = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      differ |= (name_word(stored + 8 * k) & name_word_mask(size, k)) ^ w[k];
    }
    if (entry.name_size == size && differ == 0) return &entry;
  }
}

inline void count_one(ChunkTally& entry, TallyKind kind) {
  // Chosen by arithmetic, not by a branch: the kind of a line is anyone's guess.
  std::int32_t* counts[2] = {&entry.joins, &entry.messages};
  std::int32_t& count = *counts[static_cast<int>(kind == TallyKind::kMessage)];
  count += count < 2147483647 ? 1 : 0;
}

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
