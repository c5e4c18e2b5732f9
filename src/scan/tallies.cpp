#include "scan/tallies.h"

#include <functional>
#include <limits>

#include "toolkit/run_stop.h"

namespace quillbox {

namespace {

std::uint32_t name_hash(std::string_view name) {
  const std::size_t h = std::hash<std::string_view>{}(name);
  return static_cast<std::uint32_t>(h ^ (static_cast<std::uint64_t>(h) >> 32));
}

// The slot holding `name` (whose hash is `hash`), or the free slot where it
// would go. The table is never full.
std::size_t find_slot(const NameIndex& index, std::string_view name, std::uint32_t hash) {
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = index.slots[at];
    if (slot == 0) return at;
    if ((slot >> 32) != hash) continue;
    const NameIndex::Item& item = index.items[static_cast<std::uint32_t>(slot) - 1];
    if (std::string_view(index.names).substr(item.at, item.size) == name) return at;
  }
}

// Makes the table at least twice as large as `count` items need.
void make_room(NameIndex& index, std::size_t count) {
  std::size_t size = index.slots.empty() ? 16 : index.slots.size();
  while (size < 2 * count) size *= 2;
  if (size != index.slots.size()) resize_slots(index.slots, size);
}

}  // namespace

void resize_slots(std::vector<std::uint64_t>& slots, std::size_t size) {
  std::vector<std::uint64_t> old = std::move(slots);
  slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t at = (slot >> 32) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
}

NameIndex::iterator NameIndex::find(std::string_view name) const {
  if (slots.empty()) return end();
  const std::uint64_t slot = slots[find_slot(*this, name, name_hash(name))];
  return slot == 0 ? end() : &items[static_cast<std::uint32_t>(slot) - 1];
}

std::pair<NameIndex::iterator, bool> NameIndex::emplace(std::string_view name, std::size_t entry) {
  make_room(*this, items.size() + 1);
  const std::uint32_t hash = name_hash(name);
  const std::size_t at = find_slot(*this, name, hash);
  if (slots[at] != 0) return {&items[static_cast<std::uint32_t>(slots[at]) - 1], false};
  items.push_back(Item{names.size(), name.size(), entry});
  names.append(name);
  slots[at] = std::uint64_t{hash} << 32 | items.size();
  return {&items.back(), true};
}

void NameIndex::reserve(std::size_t count) {
  items.reserve(count);
  make_room(*this, count);
}

void tally(LogTallies& tallies, std::string_view name, TallyKind kind) {
  if (name.empty()) return;
  auto found = tallies.index.find(name);
  if (found != tallies.index.end()) {
    ConferenceTally& entry = tallies.entries[found->second];
    if (kind == TallyKind::kJoin) {
      entry.joins = saturating_add(entry.joins, 1);
    } else {
      entry.messages = saturating_add(entry.messages, 1);
    }
    return;
  }
  check_table_room(tallies.entries.size() + 1, "the callers log");
  ConferenceTally entry;
  entry.name = std::string(name);
  entry.joins = kind == TallyKind::kJoin ? 1 : 0;
  entry.messages = kind == TallyKind::kMessage ? 1 : 0;
  tallies.index.emplace(entry.name, tallies.entries.size());
  tallies.entries.push_back(std::move(entry));
}

}  // namespace quillbox
