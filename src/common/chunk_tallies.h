// The tallies of one stretch of a callers log, kept compactly while several
// stretches are scanned at once; also the index of the log tallies
// (tallies.h): the scan's one table of names.
//
// Entries stay in the order in which their names first occurred in the
// stretch; an open-address index of entry numbers finds them by name. A name
// of up to kShortName bytes, nearly every name, is kept in its entry as four
// words, zero past its end, beside the counts, so that finding and counting
// it reads the index and one entry; longer names lie one after another in
// one buffer. No name the scanner cuts holds a NUL, so the zero padding
// cannot be mistaken for a name's own bytes. The caller passes only names
// that the scanner cut; an empty name counts nothing. Counts stop at the 32-bit limit instead of
// wrapping.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/tally.h"
#include "platform/fetch_ahead.h"

namespace quillbox {

enum class TallyKind { kJoin, kMessage };

// Open-address slots of hash << 32 | entry number + 1, 0 for a free slot.
// Moves every taken slot of `slots` into a table of `size` slots, a power
// of two larger than the number taken.
void resize_slots(std::vector<std::uint64_t>& slots, std::size_t size);

constexpr std::size_t kShortName = 32;

// Bytes that must be readable past a name handed to chunk_tally().
constexpr std::size_t kNameSpare = 32;

using NameWords = std::array<std::uint64_t, 4>;

struct ChunkTally {
  NameWords short_name{};       // a short name, zero-padded (zeros for a long one)
  std::int32_t counts[2] = {};  // the joins, then the messages: indexed by TallyKind
  std::uint32_t name_size = 0;
  std::uint32_t name_at = 0;  // a long name: where it starts in ChunkTallies::long_names
};

struct ChunkTallies {
  std::vector<ChunkTally> entries;
  std::vector<char> long_names;
  std::vector<std::uint64_t> slots;  // 0: free, else hash << 32 | entry number + 1
};

inline std::uint64_t name_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// For each size up to kShortName, the bytes of the four words that belong to
// a name of that size.
struct NameMasks {
  std::uint64_t words[kShortName + 1][4];
};

constexpr NameMasks make_name_masks() {
  NameMasks m{};
  for (std::size_t size = 0; size <= kShortName; ++size) {
    for (std::size_t k = 0; k < 4; ++k) {
      std::size_t left = size > 8 * k ? size - 8 * k : 0;
      std::size_t bytes = left < 8 ? left : 8;
      std::uint64_t keep = 0;
      for (std::size_t j = 0; j < bytes; ++j) {
        std::size_t at = std::endian::native == std::endian::little ? j : 7 - j;
        keep |= std::uint64_t{0xFF} << (8 * at);
      }
      m.words[size][k] = keep;
    }
  }
  return m;
}

inline constexpr NameMasks kNameMasks = make_name_masks();

// The four words of a short name at `p`, zero past its `size` bytes; 32
// bytes at p must be readable.
inline NameWords short_name_words(const char* p, std::size_t size) {
  return {name_word(p) & kNameMasks.words[size][0], name_word(p + 8) & kNameMasks.words[size][1],
          name_word(p + 16) & kNameMasks.words[size][2],
          name_word(p + 24) & kNameMasks.words[size][3]};
}

// The high and low halves of a 128-bit product folded into one word.
inline std::uint64_t fold_product(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  Wide p = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
#else
  std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  std::uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  std::uint64_t cross = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
  std::uint64_t high = hi_hi + (hi_lo >> 32) + (cross >> 32);
  return ((cross << 32) | (lo_lo & 0xFFFFFFFFu)) ^ high;
#endif
}

// The words of a name are XORed with these before they are multiplied.
struct alignas(32) NameHashKeys {
  std::uint64_t words[4];
};
inline constexpr NameHashKeys kNameHashKeys = {
    {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull}};

// The hash of a short name from its words already XORed with kNameHashKeys.
inline std::uint32_t hash_keyed_words(const NameWords& k) {
  // Two full products, so that every bit of every word reaches the low bits
  // that pick the slot: conference names differ mostly in a few digits, and
  // a weaker mix piles them onto a few slots.
  std::uint64_t x = fold_product(k[0], k[1]) ^ fold_product(k[2], k[3]);
  return static_cast<std::uint32_t>(x ^ (x >> 32));
}

inline std::uint32_t hash_short_name(const NameWords& w) {
  const std::uint64_t* key = kNameHashKeys.words;
  return hash_keyed_words({w[0] ^ key[0], w[1] ^ key[1], w[2] ^ key[2], w[3] ^ key[3]});
}

// The entry of the short name with words `w`, or null.
inline ChunkTally* find_short_name(ChunkTallies& t, const NameWords& w, std::uint32_t hash) {
  if (t.slots.empty()) return nullptr;
  std::size_t mask = t.slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::uint64_t slot = t.slots[at];
    if (slot == 0) return nullptr;
    if ((slot >> 32) != hash) continue;
    ChunkTally& entry = t.entries[static_cast<std::uint32_t>(slot) - 1];
    const NameWords& stored = entry.short_name;
    if (((stored[0] ^ w[0]) | (stored[1] ^ w[1]) | (stored[2] ^ w[2]) | (stored[3] ^ w[3])) == 0) {
      return &entry;
    }
  }
}

static_assert(static_cast<int>(TallyKind::kJoin) == 0 &&
              static_cast<int>(TallyKind::kMessage) == 1);

inline std::int32_t& count_of(ChunkTally& entry, TallyKind kind) {
  return entry.counts[static_cast<int>(kind)];
}
inline std::int32_t count_of(const ChunkTally& entry, TallyKind kind) {
  return entry.counts[static_cast<int>(kind)];
}

inline void count_one(ChunkTally& entry, TallyKind kind) {
  // Picked by index, not by a branch: the kind of a line is anyone's guess.
  std::int32_t& count = count_of(entry, kind);
  count += count < 2147483647 ? 1 : 0;
}

// Adds 1 of `kind` to the entry named by the `size` bytes at `name`,
// appending a new entry when there is none; kNameSpare bytes past the name
// must be readable. An empty name counts nothing.
void chunk_tally(ChunkTallies& tallies, const char* name, std::size_t size, TallyKind kind);

// The same for a short name of `size` bytes (1 to kShortName) given as its
// words `w`, zero past its end, with `hash` = hash_short_name(w).
void chunk_tally_short(ChunkTallies& tallies, const NameWords& w, std::uint32_t hash,
                       std::size_t size, TallyKind kind);

// The entry number of the name `name` (any bytes but NUL; nothing past them
// is read), or -1 when it has none.
std::ptrdiff_t chunk_entry_of(const ChunkTallies& tallies, std::string_view name);

// Appends an entry with no counts for `name`, which it must not hold yet.
void chunk_add_name(ChunkTallies& tallies, std::string_view name);

// The name of entry number `entry`.
std::string_view chunk_name(const ChunkTallies& tallies, std::size_t entry);

// Adds every entry of `chunk`, in its order, to `into`: counts add up on an
// existing name (stopping at the 32-bit limit), a new name is appended.
// Throws RunStop (65) when `into` would pass kMaxTallies entries.
void merge_chunk(const ChunkTallies& chunk, ChunkTallies& into);

// Makes room in `t` for `names` names in all, so that adding them grows
// neither its index nor its entries.
void reserve_chunk(ChunkTallies& t, std::size_t names);

// The same for the entries [first, end) of `chunk` only.
void merge_chunk_entries(const ChunkTallies& chunk, std::size_t first, std::size_t end,
                         ChunkTallies& into);

}  // namespace quillbox
