#include "scan/chunk_tallies.h"

#include <cstring>
#include <limits>
#include <string>

namespace quillbox {
namespace {

std::uint32_t hash_name(std::string_view name) {
  // Eight bytes at a time, each word mixed in by a multiply; the tail is
  // read byte by byte so that nothing past the name is touched.
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = name.size() * kMul;
  const char* p = name.data();
  std::size_t left = name.size();
  while (left >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
    p += 8;
    left -= 8;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < left; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  h = (h ^ w) * kMul;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

void add_one(std::int32_t& count) {
  if (count < std::numeric_limits<std::int32_t>::max()) ++count;
}

void grow(ChunkTallies& t) {
  std::size_t size = t.slots.empty() ? 64 : t.slots.size() * 2;
  t.slots.assign(size, 0);
  std::size_t mask = size - 1;
  for (std::size_t e = 0; e < t.entries.size(); ++e) {
    std::size_t at = t.entries[e].hash & mask;
    while (t.slots[at] != 0) at = (at + 1) & mask;
    t.slots[at] = static_cast<std::uint32_t>(e + 1);
  }
}

}  // namespace

std::string_view chunk_name(const ChunkTallies& tallies, const ChunkTally& entry) {
  return std::string_view(tallies.names.data() + entry.name_at, entry.name_size);
}

void chunk_tally(ChunkTallies& t, std::string_view name, TallyKind kind) {
  if (name.empty()) return;
  if (t.slots.empty()) grow(t);
  std::uint32_t hash = hash_name(name);
  std::size_t mask = t.slots.size() - 1;
  std::size_t at = hash & mask;
  while (std::uint32_t slot = t.slots[at]) {
    ChunkTally& entry = t.entries[slot - 1];
    if (entry.hash == hash && chunk_name(t, entry) == name) {
      add_one(kind == TallyKind::kJoin ? entry.joins : entry.messages);
      return;
    }
    at = (at + 1) & mask;
  }
  ChunkTally entry;
  entry.name_at = static_cast<std::uint32_t>(t.names.size());
  entry.name_size = static_cast<std::uint32_t>(name.size());
  entry.hash = hash;
  entry.joins = kind == TallyKind::kJoin ? 1 : 0;
  entry.messages = kind == TallyKind::kMessage ? 1 : 0;
  t.names.insert(t.names.end(), name.begin(), name.end());
  t.entries.push_back(entry);
  t.slots[at] = static_cast<std::uint32_t>(t.entries.size());
  if (t.entries.size() * 2 > t.slots.size()) grow(t);
}

void merge_chunk(const ChunkTallies& chunk, LogTallies& tallies) {
  std::string key;
  for (const ChunkTally& entry : chunk.entries) {
    key.assign(chunk_name(chunk, entry));
    auto found = tallies.index.find(key);
    if (found != tallies.index.end()) {
      ConferenceTally& into = tallies.entries[found->second];
      into.joins = saturating_add(into.joins, entry.joins);
      into.messages = saturating_add(into.messages, entry.messages);
      continue;
    }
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
