/*
 * CNAMES files are built in memory, read with read_cnames(), and the resulting tallies compared as
 * text. A conference's number is its record's place in the file, counted from 0, and becomes part
 * of the stored name. Record 0 and records with a blank name give no tally, yet they still use up
 * their numbers. The later tests check that files which cannot be stored or numbered rightly end
 * in a RunStop.
 */
#include "store/cnames.h"

#include <gtest/gtest.h>

#include "common/run_stop.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;

// A CNAMES file: one record per name line, each 33 lines long.
std::string cnames_file(const std::vector<std::string>& name_lines) {
  std::vector<std::string> lines;
  for (const std::string& name : name_lines) {
    lines.push_back(name);
    // Starts at 1 because the name is the record's first line. The filler is not blank, so a
    // reader that lost its place would show it as a conference name.
    for (int i = 1; i < 33; ++i) lines.push_back("filler " + std::to_string(i));
  }
  return crlf(lines);
}

// The brackets and bars make blanks at either end of a name visible in a comparison.
std::string tallies_text(const StoredTallies& t) {
  std::string out;
  for (const ConferenceTally& e : t.entries) {
    out += "[" + e.name + "|" + std::to_string(e.joins) + "|" + std::to_string(e.messages) + "]";
  }
  return out;
}

StoredTallies cnames_from(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "CNAMES");
  StoredTallies stored;
  // An entry is there before the read, so every expected text also checks that read_cnames()
  // clears what the caller's tallies held.
  stored.entries.push_back({"left over", 1, 1});
  read_cnames(reader, "CNAMES", stored);
  return stored;
}

TEST(ReadCnames, Example) {
  EXPECT_EQ(tallies_text(cnames_from(cnames_file({"Main Board", "Sales", "", "Tech Talk"}))),
            "[SALES (1)|0|0][TECH TALK (3)|0|0]");
}

// The trailing blank of "  Chat room " stays and the number adds its own, hence two blanks before
// "(1)".
TEST(ReadCnames, NamesKeepTheirBlanksAndOnlyAToZChangeCase) {
  EXPECT_EQ(tallies_text(cnames_from(cnames_file({"skip", "  Chat room ", "   ", "caf\xe9 [x]"}))),
            "[  CHAT ROOM  (1)|0|0][CAF\xe9 [X] (3)|0|0]");
}

TEST(ReadCnames, OneRecordOrBlankNamesGiveNoTallies) {
  EXPECT_EQ(tallies_text(cnames_from(cnames_file({"Main Board"}))), "");
  EXPECT_EQ(tallies_text(cnames_from(cnames_file({"Main", "", " "}))), "");
}

TEST(ReadCnames, EndOfFileMarkAfterTheLastRecord) {
  EXPECT_EQ(tallies_text(cnames_from(cnames_file({"Main", "Sales"}) + "\x1a" + "garbage\r\n")),
            "[SALES (1)|0|0]");
}

TEST(ReadCnames, MoreConferencesThanTheTableHoldsAreRefused) {
  std::string record = "N\r\n";
  for (int i = 1; i < 33; ++i) record += "\r\n";
  std::string bytes;
  // Makes kMaxTallies + 2 records; the first gives no tally, which leaves one name too many.
  for (std::size_t i = 0; i <= kMaxTallies + 1; ++i) bytes += record;
  EXPECT_THROW(
      {
        try {
          cnames_from(bytes);
        } catch (const RunStop& stop) {
          EXPECT_EQ(stop.status, kExitDataError);
          // Thrown again so that EXPECT_THROW sees the stop after its status was checked.
          throw;
        }
      },
      RunStop);
}

TEST(ReadCnames, NameTooLongForAStoreLineIsRefused) {
  try {
    cnames_from(cnames_file({"Main", std::string(kMaxLineLength, 'n')}));
    ADD_FAILURE() << "seeded a name no store line can hold";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitDataError);
    EXPECT_EQ(stop.lines.front(),
              "The conference name at line 34 of (CNAMES) is too long to be stored.");
  }
}

TEST(ReadCnames, ALineLongerThanATextLineIsRefused) {
  // A skipped line of 34 pieces would shift every later record by one whole
  // record, so the numbers of the conferences after it would be wrong.
  std::string bytes = cnames_file({"Main", "Sales"});
  // Cut at kMaxLineLength, this line would make 33 full pieces and one of a single character. It
  // takes the place of one filler line, so 34 pieces for one line would move Games from number 2
  // to 3.
  std::string long_line(33 * kMaxLineLength + 1, 'd');
  bytes.insert(bytes.find("filler 5\r\n"), long_line + "\r\n");
  bytes.erase(bytes.find("filler 6\r\n"), std::string("filler 6\r\n").size());
  bytes += cnames_file({"Games"});
  try {
    cnames_from(bytes);
    ADD_FAILURE() << "read a CNAMES file with a line of " << long_line.size() << " characters";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitDataError);
    EXPECT_EQ(stop.lines,
              std::vector<std::string>{
                  "(CNAMES) holds a line longer than 32767 characters, so it is damaged."});
  }
}

}  // namespace
}  // namespace quillbox
