#include "scan/tallies.h"

#include <algorithm>
#include <cstring>

#include "toolkit/run_stop.h"

namespace quillbox {

namespace {

// Eight bytes at a time (the last eight read again), each word mixed in
// through a full 64-bit product: conference names differ mostly in a few
// digits, and a weaker mix piles them onto a few slots.
[[gnu::always_inline]] inline std::uint32_t hash_of(std::string_view name) {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t h = (n + 1) * kMix;
  auto mix = [&](std::uint64_t w) {
    h = (h ^ w) * kMix;
    h ^= h >> 29;
  };
  auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  if (n < 8) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w = w << 8 | static_cast<unsigned char>(p[i]);
    mix(w);
  } else {
    for (std::size_t i = 0; i + 8 < n; i += 8) mix(word(p + i));
    mix(word(p + n - 8));
  }
  h *= kMix;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint64_t word_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// True when `item` is `name`, whose length is the item's: for a name of up
// to kHeadBytes bytes the item alone tells, as up to four words (the last
// overlapping the others).
[[gnu::always_inline]] inline bool is_name(const NameIndex& index, const NameIndex::Item& item,
                                           std::string_view name) {
  const std::size_t n = name.size();
  const char* a = item.head;
  const char* b = name.data();
  if (n > NameIndex::kHeadBytes) {
    return std::memcmp(a, b, NameIndex::kHeadBytes) == 0 &&
           std::memcmp(index.long_names.data() + item.at, b, n) == 0;
  }
  if (n < 8) return std::memcmp(a, b, n) == 0;
  const std::size_t second = std::min<std::size_t>(8, n - 8);
  const std::size_t third = std::min<std::size_t>(16, n - 8);
  return ((word_at(a) ^ word_at(b)) | (word_at(a + second) ^ word_at(b + second)) |
          (word_at(a + third) ^ word_at(b + third)) | (word_at(a + n - 8) ^ word_at(b + n - 8))) ==
         0;
}

// The slot holding `name` (whose hash is `hash`), or the free slot where it
// would go. The table is never full.
[[gnu::always_inline]] inline std::size_t find_slot(const NameIndex& index, std::string_view name,
                                                    std::uint32_t hash) {
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const NameIndex::Slot& slot = index.slots[at];
    if (slot.item == 0) return at;
    if (slot.hash != hash) continue;
    const NameIndex::Item& item = index.items[slot.item - 1];
    if (item.size == name.size() && is_name(index, item, name)) return at;
  }
}

// Makes the table at least twice as large as `count` items need, moving
// every taken slot into the new one.
void make_room(NameIndex& index, std::size_t count) {
  if (2 * count <= index.slots.size()) return;
  std::size_t size = index.slots.empty() ? 16 : index.slots.size();
  while (size < 2 * count) size *= 2;
  if (size == index.slots.size()) return;
  std::vector<NameIndex::Slot> old = std::move(index.slots);
  index.slots.assign(size, NameIndex::Slot{});
  const std::size_t mask = size - 1;
  for (const NameIndex::Slot& slot : old) {
    if (slot.item == 0) continue;
    std::size_t at = slot.hash & mask;
    while (index.slots[at].item != 0) at = (at + 1) & mask;
    index.slots[at] = slot;
  }
}

}  // namespace

std::uint32_t name_hash(std::string_view name) { return hash_of(name); }

NameIndex::iterator NameIndex::find(std::string_view name) const {
  if (slots.empty()) return end();
  const Slot& slot = slots[find_slot(*this, name, hash_of(name))];
  return slot.item == 0 ? end() : &items[slot.item - 1];
}

std::pair<NameIndex::iterator, bool> NameIndex::emplace(std::string_view name, std::size_t entry) {
  return emplace(name, entry, hash_of(name));
}

std::pair<NameIndex::iterator, bool> NameIndex::emplace(std::string_view name, std::size_t entry,
                                                        std::uint32_t hash) {
  if (2 * (items.size() + 1) > slots.size()) make_room(*this, items.size() + 1);
  const std::size_t at = find_slot(*this, name, hash);
  if (slots[at].item != 0) return {&items[slots[at].item - 1], false};
  Item& item = items.emplace_back();
  item.size = static_cast<std::uint32_t>(name.size());
  item.second = static_cast<std::uint32_t>(entry);
  std::memcpy(item.head, name.data(), std::min(name.size(), kHeadBytes));
  if (name.size() > kHeadBytes) {
    item.at = static_cast<std::uint32_t>(long_names.size());
    long_names.append(name);
  }
  slots[at] = Slot{hash, static_cast<std::uint32_t>(items.size())};
  return {&item, true};
}

void NameIndex::prefetch_item(std::uint32_t hash) const {
  if (slots.empty()) return;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask; slots[at].item != 0; at = (at + 1) & mask) {
    if (slots[at].hash == hash) {
      __builtin_prefetch(&items[slots[at].item - 1]);
      return;
    }
  }
}

void NameIndex::reserve(std::size_t count) {
  items.reserve(count);
  make_room(*this, count);
}

void add_counts(LogTallies& tallies, std::string_view name, std::int64_t joins,
                std::int64_t messages) {
  if (name.empty()) return;
  const auto [found, added] = tallies.index.emplace(name, tallies.entries.size());
  if (added) {
    check_table_room(tallies.entries.size() + 1, "the callers log");
    tallies.entries.push_back(ConferenceTally{std::string(name), 0, 0});
  }
  ConferenceTally& entry = tallies.entries[found->second];
  entry.joins = saturating_add(entry.joins, joins);
  entry.messages = saturating_add(entry.messages, messages);
}

void tally(LogTallies& tallies, std::string_view name, TallyKind kind) {
  add_counts(tallies, name, kind == TallyKind::kJoin ? 1 : 0, kind == TallyKind::kMessage ? 1 : 0);
}

}  // namespace quillbox
