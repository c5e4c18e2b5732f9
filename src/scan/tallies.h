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
// answering what a map of them would (find, end, emplace, size, reserve):
// one item per name, in the order the names were added, and an
// open-address table of item numbers, so that adding a name costs no
// allocation of its own. A name of up to kHeadBytes bytes (nearly every
// conference name) is kept in its item, so that a look-up reads one slot
// and one item; longer ones lie one after another in `long_names`. An
// item's `second` is its entry number. A found item stays valid until the
// next emplace(). The first entry given for a name is the one kept.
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
  std::string long_names;

  iterator find(std::string_view name) const;
  iterator end() const { return nullptr; }
  // Adds `name` with `entry` unless it is there already; the item and
  // whether it was added. `hash` must be name_hash(name).
  std::pair<iterator, bool> emplace(std::string_view name, std::size_t entry);
  std::pair<iterator, bool> emplace(std::string_view name, std::size_t entry, std::uint32_t hash);
  std::size_t size() const { return items.size(); }
  // The item number of a found item: 0 for the first name added, and so on.
  std::size_t number(iterator item) const { return static_cast<std::size_t>(item - items.data()); }
  // The name of the item number `k` (in the order the names were added).
  std::string_view name(std::size_t k) const {
    const Item& item = items[k];
    return item.size <= kHeadBytes ? std::string_view(item.head, item.size)
                                   : std::string_view(long_names).substr(item.at, item.size);
  }
  // Room for `count` names (the text of longer ones grows as it needs).
  void reserve(std::size_t count);

  // With thousands of names the index does not fit in the processor's
  // caches and a look-up waits for memory twice: for the slot, then for
  // the item. These ask the processor to fetch, for a name with this hash,
  // the slot where its look-up starts, and (once that slot is at hand) the
  // item it leads to, so that a look-up a little later does not wait. They
  // change nothing.
  void prefetch_slot(std::uint32_t hash) const {
    if (!slots.empty()) __builtin_prefetch(&slots[hash & (slots.size() - 1)]);
  }
  void prefetch_item(std::uint32_t hash) const;
};

// The hash that the index files `name` under.
std::uint32_t name_hash(std::string_view name);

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
