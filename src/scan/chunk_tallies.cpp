/*
 * Counts joins and messages per name for one stretch, then folds those counts into the tallies of
 * the whole log. An index of slots, each packing a hash and an entry number, leads to entries kept
 * in order of first occurrence. Short names live inside their entry, long ones in a shared buffer.
 * Merging chunks in log order therefore keeps the names in the order the log first shows them.
 */
#include "scan/chunk_tallies.h"

#include <string>

namespace quillbox {
namespace {

// The bytes of the last, partial word of a long name, the rest zero.
std::uint64_t tail_mask(std::size_t bytes) {
  // A shift by 64 would be undefined, so zero bytes need their own answer.
  if (bytes == 0) return 0;
  if constexpr (std::endian::native == std::endian::little) return ~std::uint64_t{0} >> (64 - 8 * bytes);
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
  // This loads eight bytes even when fewer, or none, remain, so the bytes past the name must be
  // readable; the mask keeps them out of the hash.
  h ^= (name_word(p + k) & tail_mask(size - k)) * kMul2;
  h ^= h >> 31;
  h *= kMul;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

std::uint64_t slot_of(std::uint32_t hash, std::size_t entry) {
  // The added 1 keeps entry 0 with hash 0 distinct from a free slot, which is 0.
  return (std::uint64_t{hash} << 32) | (entry + 1);
}

void grow(ChunkTallies& t) {
  std::vector<std::uint64_t> old;
  old.swap(t.slots);
  std::size_t size = old.empty() ? 64 : old.size() * 2;
  t.slots.assign(size, 0);
  std::size_t mask = size - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    // The stored hash gives the new place without reading any name; the size stays a power of two
    // so that the mask works.
    std::size_t at = (slot >> 32) & mask;
    while (t.slots[at] != 0) at = (at + 1) & mask;
    t.slots[at] = slot;
  }
}

}  // namespace

std::string_view chunk_name(const ChunkTallies& t, std::size_t entry) {
  const ChunkTally& e = t.entries[entry];
  const char* bytes = e.name_size <= kShortName ? reinterpret_cast<const char*>(e.short_name.data())
                                                : t.long_names.data() + e.name_at;
  return std::string_view(bytes, e.name_size);
}

void chunk_tally(ChunkTallies& t, const char* name, std::size_t size, TallyKind kind) {
  if (size == 0) return;
  bool is_short = size <= kShortName;
  NameWords words{};
  std::uint32_t hash;
  if (is_short) {
    words = short_name_words(name, size);
    hash = hash_short_name(words);
    if (ChunkTally* found = find_short_name(t, words, hash)) {
      count_one(*found, kind);
      return;
    }
  } else {
    hash = hash_long_name(name, size);
  }
  if (t.slots.empty()) grow(t);
  std::size_t mask = t.slots.size() - 1;
  std::size_t at = hash & mask;
  while (std::uint64_t slot = t.slots[at]) {
    std::size_t e = static_cast<std::uint32_t>(slot) - 1;
    // A short name was already looked up, so it only seeks a free slot here. Comparing sizes first
    // keeps short entries, which have no bytes in long_names, away from memcmp.
    if (!is_short && (slot >> 32) == hash && t.entries[e].name_size == size &&
        std::memcmp(t.long_names.data() + t.entries[e].name_at, name, size) == 0) {
      count_one(t.entries[e], kind);
      return;
    }
    at = (at + 1) & mask;
  }
  ChunkTally entry;
  entry.short_name = words;
  entry.name_size = static_cast<std::uint32_t>(size);
  entry.joins = kind == TallyKind::kJoin ? 1 : 0;
  entry.messages = kind == TallyKind::kMessage ? 1 : 0;
  if (!is_short) {
    entry.name_at = static_cast<std::uint32_t>(t.long_names.size());
    t.long_names.insert(t.long_names.end(), name, name + size);
  }
  t.slots[at] = slot_of(hash, t.entries.size());
  t.entries.push_back(entry);
  // At least half the slots stay free, so every probe ends: with 64 slots, the 33rd entry doubles
  // them to 128.
  if (t.entries.size() * 2 > t.slots.size()) grow(t);
}

void merge_chunk(const ChunkTallies& chunk, LogTallies& tallies) {
  std::string key;
  for (std::size_t k = 0; k < chunk.entries.size(); ++k) {
    const ChunkTally& entry = chunk.entries[k];
    key.assign(chunk_name(chunk, k));
    auto found = tallies.index.find(key);
    if (found != tallies.index.end()) {
      ConferenceTally& into = tallies.entries[found->second];
      into.joins = saturating_add(into.joins, entry.joins);
      into.messages = saturating_add(into.messages, entry.messages);
      continue;
    }
    // Checked before anything is added, so a throw leaves index and entries in step, though
    // earlier names stay merged.
    check_table_room(tallies.entries.size() + 1, "the callers log");
    ConferenceTally added;
    added.name = key;
    added.joins = entry.joins;
    added.messages = entry.messages;
    tallies.index.emplace(key, tallies.entries.size());
    tallies.entries.push_back(std::move(added));
  }
}

}  // namespace quillbox
