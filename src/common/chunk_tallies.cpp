#include "common/chunk_tallies.h"

#include <string>

namespace quillbox {
namespace {

// The bytes of the last, partial word of a long name, the rest zero.
std::uint64_t tail_mask(std::size_t bytes) {
  if (bytes == 0) return 0;
  if constexpr (std::endian::native == std::endian::little)
    return ~std::uint64_t{0} >> (64 - 8 * bytes);
  return ~std::uint64_t{0} << (64 - 8 * bytes);
}

std::uint32_t hash_long_name(const char* p, std::size_t size) {
  // Each word mixed in by a multiply.
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  constexpr std::uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t h = size * kMul;
  std::size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    h = (h ^ name_word(p + k)) * kMul;
    h ^= h >> 29;
  }
  h ^= (name_word(p + k) & tail_mask(size - k)) * kMul2;
  h ^= h >> 31;
  h *= kMul;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

std::uint64_t slot_of(std::uint32_t hash, std::size_t entry) {
  return (std::uint64_t{hash} << 32) | (entry + 1);
}

// A table that outgrows this many slots is on its way to thousands of
// names, and gets at once the slots and the entry room of a full one
// instead of growing and rehashing step by step (the entries' room costs no
// memory until it is used). A full table holds kMaxTallies + 1 names, and
// add_entry() grows a table whose names pass half its slots.
constexpr std::size_t kGrowToFullFrom = 4096;
constexpr std::size_t kFullSlots = std::bit_ceil(2 * (kMaxTallies + 1));

void grow(ChunkTallies& t) {
  if (t.slots.size() >= kGrowToFullFrom && t.slots.size() < kFullSlots) {
    resize_slots(t.slots, kFullSlots);
    t.entries.reserve(kMaxTallies + 1);
    return;
  }
  resize_slots(t.slots, t.slots.empty() ? 64 : t.slots.size() * 2);
}

// Where a name is or would go: the number of its entry (-1: none yet) or
// the free slot where it would go, with its hash and, when it is short, its
// words.
struct Place {
  std::ptrdiff_t entry;
  std::size_t slot;
  std::uint32_t hash;
  NameWords words;
};

// Looks up the `size` bytes at `name` (kNameSpare readable past them), whose
// hash, and words when short, `place` holds. The table has slots.
void probe(const ChunkTallies& t, const char* name, std::size_t size, Place& place) {
  bool is_short = size <= kShortName;
  std::size_t mask = t.slots.size() - 1;
  std::size_t at = place.hash & mask;
  while (std::uint64_t slot = t.slots[at]) {
    if ((slot >> 32) == place.hash) {
      const std::size_t k = static_cast<std::uint32_t>(slot) - 1;
      const ChunkTally& e = t.entries[k];
      const NameWords& w = e.short_name;
      bool same = is_short ? ((w[0] ^ place.words[0]) | (w[1] ^ place.words[1]) |
                              (w[2] ^ place.words[2]) | (w[3] ^ place.words[3])) == 0
                           : e.name_size == size &&
                                 std::memcmp(t.long_names.data() + e.name_at, name, size) == 0;
      if (same) {
        place.entry = static_cast<std::ptrdiff_t>(k);
        return;
      }
    }
    at = (at + 1) & mask;
  }
  place.slot = at;
}

void find_place(ChunkTallies& t, const char* name, std::size_t size, Place& place) {
  if (t.slots.empty()) grow(t);
  probe(t, name, size, place);
}

Place place_of(const char* name, std::size_t size) {
  Place place{-1, 0, 0, {}};
  if (size <= kShortName) {
    place.words = short_name_words(name, size);
    place.hash = hash_short_name(place.words);
  } else {
    place.hash = hash_long_name(name, size);
  }
  return place;
}

ChunkTally& add_entry(ChunkTallies& t, const Place& place, const char* name, std::size_t size) {
  ChunkTally entry;
  entry.short_name = place.words;
  entry.name_size = static_cast<std::uint32_t>(size);
  if (size > kShortName) {
    entry.name_at = static_cast<std::uint32_t>(t.long_names.size());
    t.long_names.insert(t.long_names.end(), name, name + size);
  }
  t.slots[place.slot] = slot_of(place.hash, t.entries.size());
  t.entries.push_back(entry);
  if (t.entries.size() * 2 > t.slots.size()) grow(t);  // may move the entries
  return t.entries.back();
}

ChunkTally& entry_at(ChunkTallies& t, const Place& place, const char* name, std::size_t size) {
  return place.entry >= 0 ? t.entries[static_cast<std::size_t>(place.entry)]
                          : add_entry(t, place, name, size);
}

// `name` with kNameSpare zero bytes after it, in `room`.
const char* padded(std::string_view name, std::string& room) {
  room.assign(name);
  room.append(kNameSpare, '\0');
  return room.data();
}

}  // namespace

void resize_slots(std::vector<std::uint64_t>& slots, std::size_t size) {
  std::vector<std::uint64_t> old = std::move(slots);
  slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t at = static_cast<std::size_t>(slot >> 32) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
}

std::string_view chunk_name(const ChunkTallies& t, std::size_t entry) {
  const ChunkTally& e = t.entries[entry];
  const char* bytes = e.name_size <= kShortName ? reinterpret_cast<const char*>(e.short_name.data())
                                                : t.long_names.data() + e.name_at;
  return std::string_view(bytes, e.name_size);
}

void chunk_tally(ChunkTallies& t, const char* name, std::size_t size, TallyKind kind) {
  if (size == 0) return;
  Place place = place_of(name, size);
  find_place(t, name, size, place);
  count_one(entry_at(t, place, name, size), kind);
}

void chunk_tally_short(ChunkTallies& t, const NameWords& w, std::uint32_t hash, std::size_t size,
                       TallyKind kind) {
  Place place{-1, 0, hash, w};
  const char* name = reinterpret_cast<const char*>(w.data());
  find_place(t, name, size, place);
  count_one(entry_at(t, place, name, size), kind);
}

std::ptrdiff_t chunk_entry_of(const ChunkTallies& t, std::string_view name) {
  if (t.slots.empty()) return -1;
  // A short name, nearly every one, is padded on the stack: a look-up makes
  // no copy on the heap.
  char short_room[kShortName + kNameSpare] = {};
  std::string room;
  const char* bytes = short_room;
  if (name.size() > kShortName) {
    bytes = padded(name, room);
  } else if (!name.empty()) {
    std::memcpy(short_room, name.data(), name.size());
  }
  Place place = place_of(bytes, name.size());
  probe(t, bytes, name.size(), place);
  return place.entry;
}

void chunk_add_name(ChunkTallies& t, std::string_view name) {
  std::string room;
  const char* bytes = padded(name, room);
  Place place = place_of(bytes, name.size());
  find_place(t, bytes, name.size(), place);
  if (place.entry < 0) add_entry(t, place, bytes, name.size());
}

void reserve_chunk(ChunkTallies& t, std::size_t names) {
  std::size_t size = t.slots.empty() ? 64 : t.slots.size();
  // As add_entry() keeps it: more than twice as many slots as entries.
  while (size < 2 * names + 2) size *= 2;
  if (size != t.slots.size()) resize_slots(t.slots, size);
  t.entries.reserve(names);
}

void merge_chunk(const ChunkTallies& chunk, ChunkTallies& into) {
  merge_chunk_entries(chunk, 0, chunk.entries.size(), into);
}

void merge_chunk_entries(const ChunkTallies& chunk, std::size_t first, std::size_t end,
                         ChunkTallies& into) {
  // A short name is looked up by the words its entry keeps.
  std::string name;
  for (std::size_t k = first; k < end; ++k) {
    const ChunkTally& from = chunk.entries[k];
    Place place{-1, 0, 0, {}};
    const char* bytes = nullptr;
    if (from.name_size <= kShortName) {
      place.words = from.short_name;
      place.hash = hash_short_name(from.short_name);
      bytes = reinterpret_cast<const char*>(from.short_name.data());
    } else {
      bytes = padded(chunk_name(chunk, k), name);
      place = place_of(bytes, from.name_size);
    }
    find_place(into, bytes, from.name_size, place);
    if (place.entry < 0) check_table_room(into.entries.size() + 1, "the callers log");
    ChunkTally& entry = entry_at(into, place, bytes, from.name_size);
    for (TallyKind kind : {TallyKind::kJoin, TallyKind::kMessage}) {
      count_of(entry, kind) = saturating_add(count_of(entry, kind), count_of(from, kind));
    }
  }
}

}  // namespace quillbox
