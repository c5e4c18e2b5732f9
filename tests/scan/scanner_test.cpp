/*
 * Log text held in memory goes through the scanner, and the name, joins and messages of each tally
 * are compared with lists worked out by hand. Most whole-log tests go through scan_bytes(), while
 * the line forms are given straight to classify_line() and the limits straight to tally(), so a
 * failure points to the stage that caused it. The last test opens a real file instead, because it
 * needs a read that fails.
 */
#include "scan/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_stop.h"
#include "support/harness.h"

namespace quillbox {
namespace {

struct Expected {
  std::string name;
  std::int32_t joins;
  std::int32_t messages;
  // Compares the three fields in turn; EXPECT_EQ on vectors of Expected relies on it.
  bool operator==(const Expected&) const = default;
};

// The result keeps the order of the tallies' entries, so a test that compares it checks the order
// of the names as well as their counts.
std::vector<Expected> scan_bytes(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "LOG");
  LogTallies tallies;
  scan_reader(reader, tallies);
  std::vector<Expected> out;
  for (const auto& e : tallies.entries) out.push_back({e.name, e.joins, e.messages});
  return out;
}

std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << "{\"" << e.name << "\", " << e.joins << ", " << e.messages << "}";
}

// Names are compared exactly. One blank before the # is dropped, so "Chatter #3" gives "CHATTER"
// while "CHATTER  #4" keeps its second blank and becomes an entry of its own. A time before the
// name stays part of it, and the bare "Conference joined" has an empty name and adds no entry.
TEST(Scanner, WorkedExample) {
  const std::string log =
      "  Games (7) conference joined  \r\n"
      "GAMES (7) CONFERENCE JOINED\r\n"
      "Message left: Games (7) to all\r\n"
      "message left via qmail (7) games #15\r\n"
      "Message left: Chatter #3\r\n"
      "Conference joined\r\n"
      "12:30 Games (7) conference joined\r\n"
      "nothing to see here\r\n"
      "MESSAGE LEFT: CHATTER  #4\r\n";
  std::vector<Expected> expected = {
      {"GAMES (7)", 2, 2}, {"CHATTER", 0, 1}, {"12:30 GAMES (7)", 1, 0}, {"CHATTER ", 0, 1}};
  EXPECT_EQ(scan_bytes(log), expected);
}

struct LineCase {
  const char* what;
  std::string line;
  LineEvent event;
  std::string name;
};

// An event and its name are separate results: a line can be a kMessage with an empty name. In the
// plain form the name runs from two past the colon to two before the #. In "MESSAGE LEFT: A #" the
// colon is at 12 and the # at 16, which leaves only the A at 14. With no colon the parenthesis
// form starts at the line's second character, hence "ESSAGE LEFT (4)".
TEST(Scanner, LineForms) {
  const std::vector<LineCase> cases = {
      {"join keeps everything up to the first )", "x) Art (3) conference joined", LineEvent::kJoin,
       "X)"},
      {"join without ) is empty", "conference joined", LineEvent::kJoin, ""},
      {"both texts count the join only", "CONFERENCE JOINED (1) MESSAGE LEFT: A #2",
       LineEvent::kJoin, "CONFERENCE JOINED (1)"},
      {"parenthesis form without :", "MESSAGE LEFT (4) X", LineEvent::kMessage, "ESSAGE LEFT (4)"},
      {"parenthesis form, : after )", "MESSAGE LEFT ) TO : ME", LineEvent::kMessage, ""},
      {"plain form needs # after :", "MESSAGE LEFT: ABC", LineEvent::kMessage, ""},
      {"plain form, # too close", "MESSAGE LEFT:#", LineEvent::kMessage, ""},
      {"plain form, # two after :", "MESSAGE LEFT: #", LineEvent::kMessage, ""},
      {"plain form, shortest name", "MESSAGE LEFT: A #", LineEvent::kMessage, "A"},
      {"qmail without (", "MESSAGE LEFT VIA QMAIL GAMES #3", LineEvent::kMessage, ""},
      {"qmail with # before (", "MESSAGE LEFT VIA QMAIL #3 (7) GAMES", LineEvent::kMessage, ""},
      {"qmail first cut without blank", "MESSAGE LEFT VIA QMAIL (7)X#3", LineEvent::kMessage, ""},
      {"qmail with blank first", "MESSAGE LEFT VIA QMAIL (7)  GAMES #1", LineEvent::kMessage,
       " GAMES (7)"},
      {"qmail without message left", "VIA QMAIL (7) GAMES #1", LineEvent::kNone, ""},
      {"tabs stay", "\tconference joined (1)", LineEvent::kJoin, "\tCONFERENCE JOINED (1)"},
      {"only a-z change case", "caf\xe9 (1) conference joined", LineEvent::kJoin, "CAF\xe9 (1)"},
      {"name ending in LF is not counted", "MESSAGE LEFT: A\n #1", LineEvent::kMessage, ""},
      {"CR not after LF is not counted", "MESSAGE LEFT VIA QMAIL (7) \rX #1", LineEvent::kMessage,
       ""},
      {"CR after LF is kept", "MESSAGE LEFT: A\n\rB #1", LineEvent::kMessage, "A\n\rB"},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(classify_line(c.line, name), c.event) << c.what;
    EXPECT_EQ(name, c.name) << c.what;
  }
}

// Ctrl-Z ends the log even as its first byte, and a last line without a line end still counts.
TEST(Scanner, LogEdgeCases) {
  EXPECT_TRUE(scan_bytes("").empty());
  EXPECT_TRUE(scan_bytes("\x1a"
                         "A (1) CONFERENCE JOINED\r\n")
                  .empty());
  EXPECT_EQ(scan_bytes("A (1) CONFERENCE JOINED\r\n\x1a"
                       "B (2) CONFERENCE JOINED\r\n"),
            (std::vector<Expected>{{"A (1)", 1, 0}}));
  EXPECT_EQ(scan_bytes("MESSAGE LEFT: A (1)\r\nA (1) CONFERENCE JOINED"),
            (std::vector<Expected>{{"A (1)", 1, 1}}));
  // LF-only line ends make one line: only its first join counts.
  EXPECT_EQ(scan_bytes("A (1) CONFERENCE JOINED\nB (2) CONFERENCE JOINED\n"),
            (std::vector<Expected>{{"A (1)", 1, 0}}));
}

// The count is set one below the limit, so the first of the two further joins reaches 2147483647
// and the second must leave it there.
TEST(Scanner, CountsStopAtTheLimitInsteadOfWrapping) {
  LogTallies tallies;
  tally(tallies, "A (1)", TallyKind::kJoin);
  tallies.entries[0].joins = 2147483646;
  tally(tallies, "A (1)", TallyKind::kJoin);
  tally(tallies, "A (1)", TallyKind::kJoin);
  EXPECT_EQ(tallies.entries[0].joins, 2147483647);
  // The lower limit holds too: the lowest 32-bit value less 5 stays as it is. It is written as a
  // subtraction because 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(saturating_add(-2147483647 - 1, -5), -2147483647 - 1);
}

// Fills the table to exactly kMaxTallies names, so that the next new name is the first one
// refused.
TEST(Scanner, TooManyConferencesStopTheRun) {
  LogTallies tallies;
  for (std::size_t i = 0; i < kMaxTallies; ++i) {
    tally(tallies, "C" + std::to_string(i), TallyKind::kJoin);
  }
  tally(tallies, "C0", TallyKind::kMessage);  // an existing name still counts
  try {
    tally(tallies, "ONE MORE", TallyKind::kJoin);
    FAIL() << "the 32,768th name must stop the run";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitDataError);
  }
  // The refused name must not have been added before the stop was thrown.
  EXPECT_EQ(tallies.entries.size(), kMaxTallies);
}

// The open has to succeed, so that the error first shows when scan_reader() asks for bytes. Were
// it taken for an end of file, a partly read log would pass for a complete one.
TEST(ScanReader, AFailedReadStopsTheScanInsteadOfEndingIt) {
  TextReader reader;
  ASSERT_TRUE(open_reader(reader, testing::kUnreadableFile, "CALLER1").ok())
      << "needs Linux with /proc mounted";
  LogTallies tallies;
  try {
    scan_reader(reader, tallies);
    ADD_FAILURE() << "the failed read was taken for the end of the log";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitIoError);
    EXPECT_EQ(stop.lines, std::vector<std::string>{"Cannot read (CALLER1): Input/output error."});
  }
}

}  // namespace
}  // namespace quillbox
