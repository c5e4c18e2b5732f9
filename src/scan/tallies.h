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

// The one name index of the program: the log tallies, each scan thread's
// table and the store's merge find names through it. Entry numbers by name,
// answering what a map of them would (find, end, emplace, size,
// reserve), kept as one text of the names one after another, one item per
// name and an open-address table of item numbers, so that adding a name
// costs no allocation of its own. An item's `second` is its entry number. A
// found item stays valid until the next emplace(). The first entry given
// for a name is the one kept.
struct NameIndex {
  struct Item {
    std::uint32_t at = 0;      // where its name starts in `names`
    std::uint32_t size = 0;    // the name's length
    std::uint32_t second = 0;  // the entry number
  };
  using iterator = const Item*;

  // An open-address slot: where a name stands and its hash, so that a
  // look-up reads the slot and the name's bytes and nothing else.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t item = 0;  // the item number + 1, 0 for a free slot
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };

  std::string names;
  std::vector<Item> items;
  std::vector<Slot> slots;

  iterator find(std::string_view name) const;
  iterator end() const { return nullptr; }
  // Adds `name` with `entry` unless it is there already; the item and
  // whether it was added.
  std::pair<iterator, bool> emplace(std::string_view name, std::size_t entry);
  std::size_t size() const { return items.size(); }
  // The item number of a found item: 0 for the first name added, and so on.
  std::size_t number(iterator item) const { return static_cast<std::size_t>(item - items.data()); }
  // The name of the item number `k` (in the order the names were added).
  std::string_view name(std::size_t k) const {
    return std::string_view(names).substr(items[k].at, items[k].size);
  }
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

// The same for several counts at once: adds `joins` and `messages` to the
// entry named `name` (a new entry is appended when there is none, even for
// counts of 0), stopping at the 32-bit limits. An empty name counts nothing.
void add_counts(LogTallies& tallies, std::string_view name, std::int64_t joins,
                std::int64_t messages);

}  // namespace quillbox
