// The log tallies: this run's counts per conference name, one entry per
// distinct name, in the order in which the names first occurred in the
// callers log, with a hash index beside the entry order (a look-up gives what
// a pass in entry order would). The tally itself and its limits are shared
// by every step (toolkit/tally.h).
//
// A table holds at most kMaxTallies entries; one more throws RunStop (65).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/tally.h"

namespace quillbox {

// Both name indexes keep open-address slots of hash << 32 | item number + 1,
// 0 for a free slot. Moves every taken slot of `slots` into a table of
// `size` slots, a power of two larger than the number taken.
void resize_slots(std::vector<std::uint64_t>& slots, std::size_t size);

// Entry numbers by name, answering what a map of them would (find, end,
// emplace, size, reserve), kept as one text of the names one after
// another, one item per name and an open-address table of item numbers, so
// that adding a name costs no allocation of its own. An item's `second` is
// its entry number. A found item stays valid until the next emplace().
struct NameIndex {
  struct Item {
    std::size_t at = 0;      // where its name starts in `names`
    std::size_t size = 0;    // the name's length
    std::size_t second = 0;  // the entry number
  };
  using iterator = const Item*;

  std::string names;
  std::vector<Item> items;
  std::vector<std::uint64_t> slots;  // 0: free, else hash << 32 | item number + 1

  iterator find(std::string_view name) const;
  iterator end() const { return nullptr; }
  // Adds `name` with `entry` unless it is there already; the item and
  // whether it was added.
  std::pair<iterator, bool> emplace(std::string_view name, std::size_t entry);
  std::size_t size() const { return items.size(); }
  // Room for `count` names (their text grows as it needs).
  void reserve(std::size_t count);
};

struct LogTallies {
  std::vector<ConferenceTally> entries;
  NameIndex index;  // name -> entry
};

enum class TallyKind { kJoin, kMessage };

// The tally step: adds 1 of `kind` to the entry named `name`, appending a new
// entry when there is none. An empty name counts nothing.
void tally(LogTallies& tallies, std::string_view name, TallyKind kind);

}  // namespace quillbox
