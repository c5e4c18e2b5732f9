// The log tallies: this run's counts per conference name, one entry per
// distinct name, in the order in which the names first occurred in the
// callers log, with a hash index beside the entry order (a look-up gives what
// a pass in entry order would). The tally itself and its limits are shared
// by every step (toolkit/tally.h).
//
// A table holds at most kMaxTallies entries; one more throws RunStop (65).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/tally.h"

namespace quillbox {

// The one name index of the program: the log tallies, each scan thread's
// table and the store's merge find names through it. It answers what a map
// from names to entry numbers would (find, end, emplace, size, reserve), as
// one item per name in the order the names were added and an open-address
// table of item numbers, so adding a name allocates nothing of its own. A
// name of up to kHeadBytes bytes (nearly every conference name) is kept in
// its item, so that a look-up reads one slot and one item; longer ones lie
// one after another in `long_names`. An item's `second` is its entry number;
// a found item stays valid until the next emplace(). The first entry given
// for a name is the one kept.
struct NameIndex {
  static constexpr std::size_t kHeadBytes = 28;
  struct Item {
    char head[kHeadBytes] = {};   // the name's first bytes, zeros after them
    std::uint32_t size = 0;       // the name's length
    std::uint32_t at = 0;         // a longer name: where it starts in `long_names`
    std::uint32_t second = 0;     // the entry number
    std::int32_t counts[2] = {};  // for a table that counts by item (a scan thread's)
  };
  using iterator = const Item*;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t item = 0;  // the item number + 1, 0 for a free slot
  };

  std::vector<Item> items;
  std::vector<Slot> slots;
  std::size_t mask = 0;  // slots.size() - 1, once there are slots
  std::string long_names;

  iterator find(std::string_view name) const;
  iterator end() const { return nullptr; }
  // Adds `name` with `entry` unless it is there already; the item and
  // whether it was added.
  std::pair<iterator, bool> emplace(std::string_view name, std::size_t entry);
  std::size_t size() const { return items.size(); }
  // The name of the item number `k` (in the order the names were added).
  std::string_view name(std::size_t k) const {
    const Item& item = items[k];
    return item.size <= kHeadBytes ? std::string_view(item.head, item.size)
                                   : std::string_view(long_names).substr(item.at, item.size);
  }
  // Room for `count` names (the text of longer ones grows as it needs).
  void reserve(std::size_t count);

  // With thousands of names a look-up waits for memory twice, for the slot
  // and then the item. These ask the processor to fetch, for a name with
  // this hash, the slot where its look-up starts and (once that slot is at
  // hand) the item it leads to. They change nothing.
  void prefetch_slot(std::uint32_t hash) const {
    if (!slots.empty()) __builtin_prefetch(&slots[hash & mask]);
  }
  void prefetch_item(std::uint32_t hash) const;

  // Adds `name`, which is not there yet.
  iterator add(std::string_view name, std::size_t entry, std::uint32_t hash);
};

// The bytes of a name as words, in the machine's own byte order: equal
// bytes give equal words on every machine.
inline std::uint64_t name_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Mixes two words through their full 128-bit product, folded to 64 bits:
// every bit of either word reaches the middle bits of the product. (A
// machine without 128-bit arithmetic, as 32-bit ARM, mixes them through
// two 64-bit finalisers.)
inline std::uint64_t name_mix(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
  // Each word through a full 64-bit finaliser, the first mixed into the
  // second: a product alone carries a bit only upwards, and the digits of
  // a name stand in its last bytes.
  auto finish = [](std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  };
  return finish(b ^ finish(a));
#endif
}

// The hash that the index files `name` under. A name of 8 to 16 bytes
// (nearly every conference name) is read as two words, which may overlap,
// and mixed once; a shorter one as one word, byte by byte; a longer one is
// mixed 16 bytes at a time, its last 16 read again. Conference names differ
// mostly in a few digits, and every bit of the name reaches the slot bits
// through the product.
inline std::uint32_t name_hash(std::string_view name) {
  constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15u;
  constexpr std::uint64_t kOther = 0xD6E8FEB86659FD93u;
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t seed = kSeed ^ n;
  std::uint64_t a = 0, b = 0;
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) a = a << 8 | static_cast<unsigned char>(p[i]);
  } else if (n <= 16) {
    a = name_word(p);
    b = name_word(p + n - 8);
  } else {
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      seed = name_mix(name_word(p + i) ^ kOther, name_word(p + i + 8) ^ seed);
    }
    a = name_word(p + n - 16);
    b = name_word(p + n - 8);
  }
  const std::uint64_t h = name_mix(a ^ kOther, b ^ seed);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// True when `item` is `name`, whose length is the item's. The common
// lengths, 8 to kHeadBytes bytes, are compared in words that may overlap.
inline bool name_index_holds(const NameIndex& index, const NameIndex::Item& item,
                             std::string_view name) {
  const std::size_t n = name.size();
  const char* a = item.head;
  const char* b = name.data();
  if (n >= 8 && n <= 16) {
    return ((name_word(a) ^ name_word(b)) | (name_word(a + n - 8) ^ name_word(b + n - 8))) == 0;
  }
  if (n > 16 && n <= NameIndex::kHeadBytes) {
    return ((name_word(a) ^ name_word(b)) | (name_word(a + 8) ^ name_word(b + 8)) |
            (name_word(a + n - 16) ^ name_word(b + n - 16)) |
            (name_word(a + n - 8) ^ name_word(b + n - 8))) == 0;
  }
  return std::memcmp(n > NameIndex::kHeadBytes ? index.long_names.data() + item.at : a, b, n) == 0;
}

// The slot holding `name` (whose hash is `hash`), or the free slot where it
// would go. The table must not be empty; it is never full.
inline std::size_t name_index_slot(const NameIndex& index, std::string_view name,
                                   std::uint32_t hash) {
  const std::size_t mask = index.mask;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const NameIndex::Slot& slot = index.slots[at];
    if (slot.item == 0) return at;
    if (slot.hash != hash) continue;
    const NameIndex::Item& item = index.items[slot.item - 1];
    if (item.size == name.size() && name_index_holds(index, item, name)) return at;
  }
}

struct LogTallies {
  std::vector<ConferenceTally> entries;
  NameIndex index;  // name -> entry
};

enum class TallyKind { kJoin, kMessage };

// The tally step: adds 1 of `kind` to the entry named `name`, appending a new
// entry when there is none. An empty name counts nothing.
void tally(LogTallies& tallies, std::string_view name, TallyKind kind);

// The same for several counts at once: adds `joins` and `messages` to the
// entry named `name` (a new entry is appended when there is none, even for
// counts of 0), stopping at the 32-bit limits. An empty name counts nothing.
void add_counts(LogTallies& tallies, std::string_view name, std::int64_t joins,
                std::int64_t messages);

}  // namespace quillbox
