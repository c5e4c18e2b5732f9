/*
 * Keeps the counts per conference name and the hash index that finds them. A count goes through
 * the index first: a known name gives its entry number, a new one is added to the index and then
 * to the entries. Slots hold item numbers plus one, and a look-up walks from the hash's slot to a
 * match or a free slot, so free slots must always remain.
 */
#include "scan/tallies.h"

#include <algorithm>
#include <cstring>

#include "toolkit/run_stop.h"

namespace quillbox {

namespace {

// Makes the table at least twice as large as `count` items need, moving
// every taken slot into the new one.
void make_room(NameIndex& index, std::size_t count) {
  if (2 * count <= index.slots.size()) return;
  // The size stays a power of two, which lets `mask` replace a division. A ninth name needs 18
  // slots, so 16 become 32.
  std::size_t size = index.slots.empty() ? 16 : index.slots.size();
  while (size < 2 * count) size *= 2;
  if (size == index.slots.size()) return;
  std::vector<NameIndex::Slot> old = std::move(index.slots);
  index.slots.assign(size, NameIndex::Slot{});
  const std::size_t mask = index.mask = size - 1;
  for (const NameIndex::Slot& slot : old) {
    if (slot.item == 0) continue;
    // The kept hash places the slot again without reading the name, and names already in the table
    // are distinct, so the first free slot will do.
    std::size_t at = slot.hash & mask;
    while (index.slots[at].item != 0) at = (at + 1) & mask;
    index.slots[at] = slot;
  }
}

}  // namespace

NameIndex::iterator NameIndex::find(std::string_view name) const {
  if (slots.empty()) return end();
  const Slot& slot = slots[name_index_slot(*this, name, name_hash(name))];
  return slot.item == 0 ? end() : &items[slot.item - 1];
}

std::pair<NameIndex::iterator, bool> NameIndex::emplace(std::string_view name, std::size_t entry) {
  const std::uint32_t hash = name_hash(name);
  if (!slots.empty()) {
    const Slot& slot = slots[name_index_slot(*this, name, hash)];
    if (slot.item != 0) return {&items[slot.item - 1], false};
  }
  return {add(name, entry, hash), true};
}

NameIndex::iterator NameIndex::add(std::string_view name, std::size_t entry, std::uint32_t hash) {
  // Growing comes before the slot is looked up, because it moves the slots and changes `mask`.
  if (2 * (items.size() + 1) > slots.size()) make_room(*this, items.size() + 1);
  const std::size_t at = name_index_slot(*this, name, hash);
  Item& item = items.emplace_back();
  item.size = static_cast<std::uint32_t>(name.size());
  item.second = static_cast<std::uint32_t>(entry);
  std::memcpy(item.head, name.data(), std::min(name.size(), kHeadBytes));
  if (name.size() > kHeadBytes) {
    // A name of 40 bytes has its first 28 in the item and all 40 here, so it can be compared in
    // one piece.
    item.at = static_cast<std::uint32_t>(long_names.size());
    long_names.append(name);
  }
  slots[at] = Slot{hash, static_cast<std::uint32_t>(items.size())};
  return &item;
}

void NameIndex::prefetch_item(std::uint32_t hash) const {
  if (slots.empty()) return;
  // Only hashes are compared, since reading the item would cause the very wait this avoids;
  // another name with the same hash merely makes the hint useless.
  for (std::size_t at = hash & mask; slots[at].item != 0; at = (at + 1) & mask) {
    if (slots[at].hash == hash) {
      // An item may lie across two cache lines: both are asked for.
      const Item* item = &items[slots[at].item - 1];
      __builtin_prefetch(item);
      __builtin_prefetch(reinterpret_cast<const char*>(item + 1) - 1);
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
  // The number given for a new name is the place where push_back puts its entry below.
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
