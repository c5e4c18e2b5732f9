#include "scan/tallies.h"

#include <cstring>

#include "toolkit/run_stop.h"

namespace quillbox {

namespace {

// Eight bytes at a time (the last eight read again), each word mixed in
// through a full 64-bit product: conference names differ mostly in a few
// digits, and a weaker mix piles them onto a few slots.
[[gnu::always_inline]] inline std::uint32_t name_hash(std::string_view name) {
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

// True when the `n` bytes at `a` and `b` are the same; a name of 8 to 16
// bytes (most are) as two words.
[[gnu::always_inline]] inline bool same_name(const char* a, const char* b, std::size_t n) {
  if (n < 8 || n > 16) return std::memcmp(a, b, n) == 0;
  std::uint64_t x[2], y[2];
  std::memcpy(&x[0], a, 8);
  std::memcpy(&x[1], a + n - 8, 8);
  std::memcpy(&y[0], b, 8);
  std::memcpy(&y[1], b + n - 8, 8);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// The slot holding `name` (whose hash is `hash`), or the free slot where it
// would go. The table is never full.
[[gnu::always_inline]] inline std::size_t find_slot(const NameIndex& index, std::string_view name, std::uint32_t hash) {
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const NameIndex::Slot& slot = index.slots[at];
    if (slot.item == 0) return at;
    if (slot.hash == hash && slot.size == name.size() &&
        same_name(index.names.data() + slot.at, name.data(), name.size())) {
      return at;
    }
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

NameIndex::iterator NameIndex::find(std::string_view name) const {
  if (slots.empty()) return end();
  const Slot& slot = slots[find_slot(*this, name, name_hash(name))];
  return slot.item == 0 ? end() : &items[slot.item - 1];
}

std::pair<NameIndex::iterator, bool> NameIndex::emplace(std::string_view name,
                                                        std::size_t entry) {
  if (2 * (items.size() + 1) > slots.size()) make_room(*this, items.size() + 1);
  const std::uint32_t hash = name_hash(name);
  const std::size_t at = find_slot(*this, name, hash);
  if (slots[at].item != 0) return {&items[slots[at].item - 1], false};
  const Item item{static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()),
                  static_cast<std::uint32_t>(entry)};
  items.push_back(item);
  names.append(name);
  slots[at] = Slot{hash, static_cast<std::uint32_t>(items.size()), item.at, item.size};
  return {&items.back(), true};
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
