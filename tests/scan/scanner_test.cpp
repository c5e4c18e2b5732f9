/*
 * Feeds hand-made log bytes and single lines to the log scanner and compares the events, names and
 * counts that come out. Whole logs go through scan_bytes, which runs scan_reader over an in-memory
 * reader and copies out the tallies. Single lines go straight to classify_line, which returns the
 * event and fills in the name, and the count limits are tested on tally itself. The tests share no
 * state, and the last one uses a reader whose reads fail.
 */
#include "scan/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "toolkit/run_stop.h"
#include "toolkit/text.h"

namespace quillbox {
namespace {

// The defaulted comparison lets EXPECT_EQ compare whole vectors, so the order of the entries is
// checked along with their counts.
struct Expected {
  std::string name;
  std::int32_t joins;
  std::int32_t messages;
  bool operator==(const Expected&) const = default;
};

std::vector<Expected> scan_bytes(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "LOG");
  LogTallies tallies;
  scan_reader(reader, tallies);
  std::vector<Expected> out;
  for (const auto& e : tallies.entries) out.push_back({e.name, e.joins, e.messages});
  return out;
}

// GoogleTest finds this operator through the argument's namespace and prints a failed comparison
// as names and counts.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << "{\"" << e.name << "\", " << e.joins << ", " << e.messages << "}";
}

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
  // GAMES (7) gets its joins from the first two lines and its messages from the plain form and the
  // QMAIL form, which turns "(7) games" into the same name. The bare "Conference joined" has no
  // name and is not counted. The time before Games stays in the name, so 12:30 GAMES (7) is a
  // conference of its own. One blank before the # is cut off, so the two blanks in the last line
  // leave "CHATTER " with a blank at its end, another name than CHATTER.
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

// A plain name starts two places after the colon and ends two before the #, so "LEFT: A #" gives A
// and anything closer gives an empty name. Without a colon the parenthesis form starts at the
// second character of the line, hence "ESSAGE LEFT (4)". The QMAIL form swaps the parts around the
// first blank after the (, so "(7)  GAMES" with two blanks becomes " GAMES (7)". A message with an
// empty name is still reported as a message.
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
      {"qmail first cut ending in its blank", "MESSAGE LEFT VIA QMAIL (7  #1", LineEvent::kMessage,
       " (7"},
      {"qmail without message left", "VIA QMAIL (7) GAMES #1", LineEvent::kNone, ""},
      {"tabs stay", "\tconference joined (1)", LineEvent::kJoin, "\tCONFERENCE JOINED (1)"},
      {"only a-z change case", "caf\xe9 (1) conference joined", LineEvent::kJoin, "CAF\xe9 (1)"},
      {"name ending in LF is not counted", "MESSAGE LEFT: A\n #1", LineEvent::kMessage, ""},
      {"CR not after LF is not counted", "MESSAGE LEFT VIA QMAIL (7) \rX #1", LineEvent::kMessage,
       ""},
      {"CR after LF is kept", "MESSAGE LEFT: A\n\rB #1", LineEvent::kMessage, "A\n\rB"},
      // Each text is looked for by one of its bytes first (J, F, Q): that
      // byte elsewhere, the text cut short, the text as the whole line.
      {"the text is the whole line", "MESSAGE LEFT", LineEvent::kMessage, ""},
      {"a text cut short at the end", "A (1) CONFERENCE JOINE", LineEvent::kNone, ""},
      {"the searched bytes before the text", "J F Q (1) JOINED LEFT QMAIL CONFERENCE JOINED",
       LineEvent::kJoin, "J F Q (1)"},
      {"a text overlapping a near miss", "MESSAGE MESSAGE LEFT: VIA VIA QMAIL (2) B #1",
       LineEvent::kMessage, "B (2)"},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(classify_line(c.line, name), c.event) << c.what;
    EXPECT_EQ(name, c.name) << c.what;
  }
}

// Every byte value, inside the name and only elsewhere in the line, at
// places across the blocks the line is cleaned by: a name is given up for
// a NUL, a Ctrl-Z or a CR not after an LF only, and only when the name
// holds it.
TEST(Scanner, EveryByteInAndBesideTheName) {
  // The counter is an int because a char cannot reach 256, and the loop would not end.
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    const bool spoils = c == '\0' || c == 26 || c == '\r';
    for (std::size_t lead = 0; lead <= 40; lead += 3) {
      const std::string pad(lead, 'x');
      std::string name;
      // These three bytes help decide where a name is cut, so inside the name they would move its
      // bounds.
      if (c != ')' && c != ':' && c != '#') {
        const std::string line = pad + "message left: a" + c + "b #1";
        EXPECT_EQ(classify_line(line, name), LineEvent::kMessage) << value << " " << lead;
        EXPECT_EQ(name, spoils ? "" : std::string("A") + capital_of(c) + "B")
            << value << " " << lead;
      }
      // After the first colon and # another of either does not move the cut, but a ) would choose
      // the parenthesis form.
      if (c != ')') {
        const std::string line = "message left: ab #1" + pad + c + "x";
        EXPECT_EQ(classify_line(line, name), LineEvent::kMessage) << value << " " << lead;
        EXPECT_EQ(name, "AB") << value << " " << lead;
      }
    }
  }
}

// A text is found wherever it stands in a line (the search goes by blocks
// of bytes, then the rest), and a copy with any one byte changed is not.
TEST(Scanner, TextsAreFoundAtEveryPlaceAndNearMissesAreNot) {
  // The event in missed is what is left once the text is damaged: the QMAIL row still holds
  // MESSAGE LEFT and so stays a message, under another name.
  struct Case {
    std::string before, text, after;
    LineEvent found;
    std::string name;  // when found
    LineEvent missed;
  };
  const std::vector<Case> cases = {
      {"(1) ", "conference joined", "", LineEvent::kJoin, "", LineEvent::kNone},
      {"", "message left", ": a #", LineEvent::kMessage, "A", LineEvent::kNone},
      // Without the QMAIL form the line is cut by the parenthesis form.
      {"message left ", "via qmail", " (7) b #1", LineEvent::kMessage, "B (7)",
       LineEvent::kMessage},
  };
  for (const Case& c : cases) {
    for (std::size_t lead = 0; lead <= 40; ++lead) {
      for (std::size_t tail = 0; tail <= 20; tail += 5) {
        std::string lead_bytes;  // the texts' searched bytes, in both cases
        for (std::size_t i = 0; i < lead; ++i) lead_bytes.push_back("jfqJFQ"[i % 6]);
        const std::string pad = lead_bytes + c.before;
        const std::string line = pad + c.text + c.after + std::string(tail, 'f');
        std::string name;
        EXPECT_EQ(classify_line(line, name), c.found) << line;
        // A join keeps what stands before the ) as its name, so the expected name grows with the
        // lead; the message rows cut their name after the text and do not change.
        const std::string expected =
            c.found == LineEvent::kJoin ? to_capitals(lead_bytes) + "(1)" : c.name;
        EXPECT_EQ(name, expected) << line;
        for (std::size_t k = 0; k < c.text.size(); ++k) {
          std::string near = line;
          // None of the three texts holds an underscore, so each pass damages exactly one byte.
          near[pad.size() + k] = '_';
          EXPECT_EQ(classify_line(near, name), c.missed) << near;
          EXPECT_NE(name, expected) << near;
        }
      }
    }
  }
}

TEST(Scanner, LogEdgeCases) {
  EXPECT_TRUE(scan_bytes("").empty());
  // The literal is split because a hex escape takes in every hex digit that follows, and the A
  // would become part of it.
  EXPECT_TRUE(scan_bytes("\x1a"
                         "A (1) CONFERENCE JOINED\r\n")
                  .empty());
  EXPECT_EQ(scan_bytes("A (1) CONFERENCE JOINED\r\n\x1a"
                       "B (2) CONFERENCE JOINED\r\n"),
            (std::vector<Expected>{{"A (1)", 1, 0}}));
  // The first line has no #, so its name comes from the parenthesis form and meets the join's
  // name. The last line counts without a line end.
  EXPECT_EQ(scan_bytes("MESSAGE LEFT: A (1)\r\nA (1) CONFERENCE JOINED"),
            (std::vector<Expected>{{"A (1)", 1, 1}}));
  // LF-only line ends make one line: only its first join counts.
  EXPECT_EQ(scan_bytes("A (1) CONFERENCE JOINED\nB (2) CONFERENCE JOINED\n"),
            (std::vector<Expected>{{"A (1)", 1, 0}}));
}

TEST(Scanner, CountsStopAtTheLimitInsteadOfWrapping) {
  LogTallies tallies;
  tally(tallies, "A (1)", TallyKind::kJoin);
  // One below the limit: the next join reaches 2147483647 and the one after it must leave the
  // count there.
  tallies.entries[0].joins = 2147483646;
  tally(tallies, "A (1)", TallyKind::kJoin);
  tally(tallies, "A (1)", TallyKind::kJoin);
  EXPECT_EQ(tallies.entries[0].joins, 2147483647);
  EXPECT_EQ(saturating_add(-2147483647 - 1, -5), -2147483647 - 1);
}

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
  // The refused name must not have been added before the stop.
  EXPECT_EQ(tallies.entries.size(), kMaxTallies);
}

TEST(ScanReader, AFailedReadStopsTheScanInsteadOfEndingIt) {
  TextReader reader;
  // The open has to succeed, or the scan would not reach the failing read that is tested here.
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
