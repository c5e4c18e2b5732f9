/*
 * Runs a ring of waiting names: each call fetches ahead for the new name and one midway, counts
 * the oldest when the ring is full, then stores the new one.
 */
#include "scan/tally_queue.h"

namespace quillbox {

bool queue_tally_waiting(TallyQueue& q, ChunkTallies& t, const NameWords& w, std::uint32_t hash,
                         std::size_t size, TallyKind kind) {
  std::size_t mask = t.slots.size() - 1;
  fetch_ahead(&t.slots[hash & mask]);
  if (q.count >= TallyQueue::kLead) {
    // With head 5 and count 32 this is item 21, queued 16 names before the new one.
    std::uint32_t ahead = q.items[(q.head + q.count - TallyQueue::kLead) % TallyQueue::kDepth].hash;
    std::uint64_t slot = t.slots[ahead & mask];
    // Only the first slot is tried; a collision merely loses the fetch, as count_short() looks the
    // name up itself.
    if (slot != 0 && (slot >> 32) == ahead) {
      const char* entry =
          reinterpret_cast<const char*>(&t.entries[static_cast<std::uint32_t>(slot) - 1]);
      fetch_ahead(entry);
      fetch_ahead(entry + sizeof(ChunkTally) - 1);
    }
  }
  bool full = false;
  if (q.count == TallyQueue::kDepth) {
    const QueuedName& oldest = q.items[q.head];
    full = count_short(t, oldest.words, oldest.hash, oldest.size, oldest.kind);
    q.head = (q.head + 1) % TallyQueue::kDepth;
    --q.count;
  }
  q.items[(q.head + q.count) % TallyQueue::kDepth] =
      QueuedName{w, hash, static_cast<std::uint32_t>(size), kind};
  ++q.count;
  return full;
}

}  // namespace quillbox
