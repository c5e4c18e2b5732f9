/*
 * Keeps a run's counts per name in two parallel tables: the entries with the counts, and an index
 * that finds an entry's number by name. Entry k must carry the same name in both, so each new name
 * goes into both in one step. Counts arrive singly through tally(), or from a whole chunk that is
 * merged in or taken over.
 */
#include "common/tallies.h"

#include <cassert>
#include <string>

#include "common/run_stop.h"

namespace quillbox {

std::size_t NameIndex::find(std::string_view name) const {
  const std::ptrdiff_t entry = chunk_entry_of(table, name);
  return entry < 0 ? kAbsent : static_cast<std::size_t>(entry);
}

bool NameIndex::emplace(std::string_view name, std::size_t entry) {
  if (find(name) != kAbsent) return false;
  // The table numbers names by arrival, so any other number would point look-ups at the wrong
  // entry.
  assert(entry == size());
  (void)entry;
  chunk_add_name(table, name);
  return true;
}

namespace {

// Adds `joins` and `messages` to the entry named `name`, appending a new
// entry when there is none.
void add_to(LogTallies& tallies, std::string_view name, std::int64_t joins, std::int64_t messages) {
  std::size_t k = tallies.index.find(name);
  if (k == NameIndex::kAbsent) {
    // Checked before either table changes, so a throw leaves them in step.
    check_table_room(tallies.entries.size() + 1, "the callers log");
    k = tallies.entries.size();
    tallies.index.emplace(name, k);
    tallies.entries.push_back(ConferenceTally{std::string(name), 0, 0});
  }
  ConferenceTally& entry = tallies.entries[k];
  entry.joins = saturating_add(entry.joins, joins);
  entry.messages = saturating_add(entry.messages, messages);
}

}  // namespace

void tally(LogTallies& tallies, std::string_view name, TallyKind kind) {
  // Stops here, before an empty name could take up an entry.
  if (name.empty()) return;
  add_to(tallies, name, kind == TallyKind::kJoin ? 1 : 0, kind == TallyKind::kMessage ? 1 : 0);
}

void merge_chunk(const ChunkTallies& chunk, LogTallies& tallies) {
  for (std::size_t k = 0; k < chunk.entries.size(); ++k) {
    const ChunkTally& entry = chunk.entries[k];
    add_to(tallies, chunk_name(chunk, k), count_of(entry, TallyKind::kJoin),
           count_of(entry, TallyKind::kMessage));
  }
}

void take_chunk(ChunkTallies&& chunk, LogTallies& tallies) {
  tallies.entries.clear();
  tallies.entries.reserve(chunk.entries.size());
  for (std::size_t k = 0; k < chunk.entries.size(); ++k) {
    ChunkTally& entry = chunk.entries[k];
    tallies.entries.push_back(ConferenceTally{std::string(chunk_name(chunk, k)),
                                              count_of(entry, TallyKind::kJoin),
                                              count_of(entry, TallyKind::kMessage)});
    entry.counts[0] = entry.counts[1] = 0;  // the counts live in the entries
  }
  // Moved only after the loop, since chunk_name() still reads the names from `chunk`.
  tallies.index.table = std::move(chunk);
}

}  // namespace quillbox
