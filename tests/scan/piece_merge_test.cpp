// The merge of the pieces of a threaded scan: counts that meet on one name
// stop at the 32-bit limit, joins and messages alike, whether the name was
// already in the table merged into or arrives with the piece, and whether
// the pieces are merged into one another or into the log tallies.
//
// No log of two thousand million lines is scanned: the pieces are made with
// their counts near the limit, as a thread's table would hold them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/chunk_tallies.h"
#include "common/tallies.h"

namespace quillbox {
namespace {

constexpr std::int32_t kMost = 2147483647;

struct Counts {
  std::int32_t joins = 0;
  std::int32_t messages = 0;
};

// A piece's table holding `name` alone, with `counts`.
ChunkTallies piece_of(const std::string& name, Counts counts) {
  ChunkTallies piece;
  const std::string room = name + std::string(kNameSpare, '\0');
  chunk_tally(piece, room.data(), name.size(), TallyKind::kJoin);
  count_of(piece.entries[0], TallyKind::kJoin) = counts.joins;
  count_of(piece.entries[0], TallyKind::kMessage) = counts.messages;
  return piece;
}

// The same as log tallies.
LogTallies log_tallies_of(const std::string& name, Counts counts) {
  LogTallies tallies;
  tallies.entries.push_back({name, counts.joins, counts.messages});
  tallies.index.emplace(name, 0);
  return tallies;
}

const std::string kGames = "GAMES (4)";
// Longer than a name kept in its entry's own words.
const std::string kLongest = "THE LONGEST CONFERENCE NAME ON THIS BOARD (12)";

TEST(PieceMerge, CountsMeetingOnANameStopAtTheLimit) {
  const struct {
    const char* what;
    std::string name;
    std::optional<Counts> before;  // the name's counts in the table merged into, if any
    std::vector<Counts> pieces;    // merged in turn
  } cases[] = {
      {"present, passing the limit", kGames, Counts{2147483000, 2147483600}, {{1000, 100}}},
      {"present, at the limit", kGames, Counts{kMost, kMost}, {{1, 1}}},
      {"present, reaching it exactly", kGames, Counts{2147483646, 2147483640}, {{1, 7}}},
      {"present, both at the limit", kGames, Counts{kMost, kMost}, {{kMost, kMost}}},
      {"new at the limit, then more", kGames, std::nullopt, {{kMost, kMost}, {kMost, 2}}},
      {"new, then passing the limit", kGames, std::nullopt, {{2147483000, 7}, {648, kMost}}},
      {"a long name present", kLongest, Counts{2147483000, 2147483000}, {{kMost, 648}}},
      {"a long name new, then more", kLongest, std::nullopt, {{1, kMost}, {kMost, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Into another piece's table, as the pieces are merged in log order.
    ChunkTallies merged;
    if (c.before) merged = piece_of(c.name, *c.before);
    // Into the log tallies, as the merged pieces join what the run counted.
    LogTallies tallies;
    if (c.before) tallies = log_tallies_of(c.name, *c.before);
    for (const Counts& counts : c.pieces) {
      const ChunkTallies piece = piece_of(c.name, counts);
      merge_chunk(piece, merged);
      merge_chunk(piece, tallies);
    }
    ASSERT_EQ(merged.entries.size(), 1u);
    EXPECT_EQ(chunk_name(merged, 0), c.name);
    EXPECT_EQ(count_of(merged.entries[0], TallyKind::kJoin), kMost);
    EXPECT_EQ(count_of(merged.entries[0], TallyKind::kMessage), kMost);
    ASSERT_EQ(tallies.entries.size(), 1u);
    EXPECT_EQ(tallies.entries[0].name, c.name);
    EXPECT_EQ(tallies.entries[0].joins, kMost);
    EXPECT_EQ(tallies.entries[0].messages, kMost);
  }
}

}  // namespace
}  // namespace quillbox
