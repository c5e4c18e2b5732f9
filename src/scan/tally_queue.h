// Short names waiting to be counted into a chunk's tallies.
//
// With many distinct conferences the table no longer fits in the processor's
// caches, and looking a name up stalls on memory twice: for its index slot,
// then for its entry. The scan therefore queues each short name it cuts and
// counts it some names later: when a name is queued its slot is fetched
// ahead, when it is half-way along the queue its entry is, so that by the
// time it is counted both are at hand. Names are counted strictly in the
// order they were queued, so first-occurrence order is kept. The caller must
// flush the queue before it counts any name by another way, and before it
// reads the tallies.
#pragma once

#include <cstdint>

#include "common/chunk_tallies.h"

namespace quillbox {

struct QueuedName {
  NameWords words;
  std::uint32_t hash;
  std::uint32_t size;  // 1 to kShortName
  TallyKind kind;
};

struct TallyQueue {
  static constexpr unsigned kDepth = 32;  // names held before the oldest is counted
  static constexpr unsigned kLead = 16;   // names behind one when its entry is fetched
  QueuedName items[kDepth];
  unsigned head = 0;
  unsigned count = 0;
};

// Counts the short name with words `w` (hash_short_name(w)) at once. True
// when the tallies then hold more than kMaxTallies names.
inline bool count_short(ChunkTallies& t, const NameWords& w, std::uint32_t hash, std::size_t size,
                        TallyKind kind) {
  ChunkTally* entry = find_short_name(t, w, hash);
  if (entry != nullptr) {
    count_one(*entry, kind);
    return false;
  }
  chunk_tally_short(t, w, hash, size, kind);
  return t.entries.size() > kMaxTallies;
}

// Counts every queued name, in order. True when the tallies then hold more
// than kMaxTallies names.
inline bool flush_tallies(TallyQueue& q, ChunkTallies& t) {
  for (; q.count != 0; --q.count) {
    const QueuedName& oldest = q.items[q.head];
    count_short(t, oldest.words, oldest.hash, oldest.size, oldest.kind);
    q.head = (q.head + 1) % TallyQueue::kDepth;
  }
  return t.entries.size() > kMaxTallies;
}

// An index of at most this many slots, with its entries, stays in the
// processor's nearest caches: its names are counted at once, as waiting
// would only cost time.
inline constexpr std::size_t kCachedSlots = 2048;

// The queue's part of queue_tally(), for a table past kCachedSlots.
bool queue_tally_waiting(TallyQueue& q, ChunkTallies& t, const NameWords& w, std::uint32_t hash,
                         std::size_t size, TallyKind kind);

// Queues the short name with words `w` (hash_short_name(w)), counting the
// oldest one when the queue is full; while the table is small, counts it at
// once. True when the tallies then hold more than kMaxTallies names.
inline bool queue_tally(TallyQueue& q, ChunkTallies& t, const NameWords& w, std::uint32_t hash,
                        std::size_t size, TallyKind kind) {
  // (A table never shrinks: while it is small, nothing waits in the queue.)
  if (t.slots.size() > kCachedSlots) return queue_tally_waiting(q, t, w, hash, size, kind);
  return count_short(t, w, hash, size, kind);
}

}  // namespace quillbox
