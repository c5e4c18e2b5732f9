// The per-stretch table: the queue of short names must count exactly what
// counting each name at once counts, in the same order, and the slot hash
// must spread conference names that differ only in a few digits.
#include "common/chunk_tallies.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "scan/tally_queue.h"

namespace quillbox {
namespace {

std::string padded(const std::string& name) { return name + std::string(kNameSpare, '\0'); }

void expect_same_tables(const ChunkTallies& a, const ChunkTallies& b) {
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t k = 0; k < a.entries.size(); ++k) {
    EXPECT_EQ(chunk_name(a, k), chunk_name(b, k)) << k;
    EXPECT_EQ(count_of(a.entries[k], TallyKind::kJoin), count_of(b.entries[k], TallyKind::kJoin))
        << k;
    EXPECT_EQ(count_of(a.entries[k], TallyKind::kMessage),
              count_of(b.entries[k], TallyKind::kMessage))
        << k;
  }
}

TEST(TallyQueue, CountsWhatCountingAtOnceCounts) {
  // Names of every short size, new ones all along (so the index grows while
  // names wait), repeats at every distance, and flushes at odd places.
  std::mt19937 rng(5);
  std::vector<std::string> names;
  for (int k = 0; k < 3000; ++k) {
    std::string name = "C" + std::to_string(k);
    name.resize(1 + rng() % kShortName, static_cast<char>('A' + k % 26));
    names.push_back(name);
  }
  ChunkTallies direct, queued;
  TallyQueue queue;
  for (int step = 0; step < 40000; ++step) {
    const std::string& name =
        names[rng() % (1 + std::min<std::size_t>(names.size() - 1, step / 8))];
    TallyKind kind = rng() % 3 == 0 ? TallyKind::kJoin : TallyKind::kMessage;
    std::string room = padded(name);
    chunk_tally(direct, room.data(), name.size(), kind);
    NameWords words = short_name_words(room.data(), name.size());
    EXPECT_FALSE(queue_tally(queue, queued, words, hash_short_name(words), name.size(), kind));
    if (rng() % 997 == 0) {
      EXPECT_FALSE(flush_tallies(queue, queued));
    }
  }
  EXPECT_FALSE(flush_tallies(queue, queued));
  EXPECT_EQ(queue.count, 0u);
  expect_same_tables(direct, queued);
}

TEST(TallyQueue, SaysWhenTheTableIsFull) {
  ChunkTallies tallies;
  TallyQueue queue;
  bool full = false;
  for (std::size_t k = 0; k <= kMaxTallies && !full; ++k) {
    std::string room = padded(std::to_string(k));
    NameWords words = short_name_words(room.data(), room.size() - kNameSpare);
    full = queue_tally(queue, tallies, words, hash_short_name(words), room.size() - kNameSpare,
                       TallyKind::kJoin);
  }
  // The last name may still be waiting: only the flush can tell.
  EXPECT_TRUE(flush_tallies(queue, tallies));
  EXPECT_EQ(tallies.entries.size(), kMaxTallies + 1);
}

TEST(ChunkTallies, NamesThatDifferInAFewDigitsSpreadOverTheSlots) {
  // 30,000 names of the form a BBS gives them, on a 65,536-slot index:
  // randomly placed, about 24,000 slots would be taken first-hand.
  static const char* const words[] = {"ATARI", "ADULT TALK", "TRADING POST", "NETWORKS",
                                      "HARDWARE"};
  std::set<std::uint32_t> first_slots;
  for (int c = 1; c <= 30000; ++c) {
    std::string room = padded(std::string(words[c % 5]) + " (" + std::to_string(c) + ")");
    first_slots.insert(hash_short_name(short_name_words(room.data(), room.size() - kNameSpare)) &
                       0xFFFF);
  }
  EXPECT_GT(first_slots.size(), 22000u);
}

}  // namespace
}  // namespace quillbox
