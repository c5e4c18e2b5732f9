#include "toolkit/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "toolkit/month_name.h"

namespace quillbox {
namespace {

TEST(Text, OnlyLettersAToZBecomeCapitals) {
  EXPECT_EQ(to_capitals("abc xyz {}`@ 09 \xe9\xe0"), "ABC XYZ {}`@ 09 \xe9\xe0");
}

TEST(Text, TrimRemovesBlanksOnly) {
  EXPECT_EQ(trim_blanks("  \tA B\t  "), "\tA B\t");
  EXPECT_EQ(trim_leading_blanks("  A  "), "A  ");
  EXPECT_EQ(trim_trailing_blanks("  A  "), "  A");
  EXPECT_EQ(trim_blanks("    "), "");
  for (std::string text : {"  \tA B\t  ", "    ", "", "A", " 12", "12 "}) {
    const std::string expected(trim_blanks(text));
    trim_blanks_in_place(text);
    EXPECT_EQ(text, expected);
  }
}

TEST(Text, PositionsAndCuts) {
  EXPECT_EQ(position_of("GAMES (7)", ')'), 9u);
  EXPECT_EQ(position_of("GAMES", ')'), 0u);
  EXPECT_EQ(position_of("A MESSAGE LEFT", "MESSAGE LEFT"), 3u);
  EXPECT_EQ(cut("GAMES (7) X", 1, 9), "GAMES (7)");
  EXPECT_EQ(cut("ABC", 4, 2), "");
  EXPECT_EQ(cut("ABC", 2, 10), "BC");
  EXPECT_EQ(cut("ABC", 1, 0), "");
}

// Looking for a text in the capitals of a line, without making them, finds
// what a search in the capitals would: in either letter case, at the first
// place, over a few places and over many (the search changes its way past
// sixteen), with near misses before the place and bytes that only look
// like letters once bit 5 is cleared.
TEST(Text, PositionInCapitalsIsThePositionInTheCapitalisedText) {
  const std::string padding(40, 'm');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"message left: a #1", "MESSAGE LEFT"},
      {"Message Left via qmail (7) X #1", "VIA QMAIL"},
      {"MESSAGE LEF", "MESSAGE LEFT"},
      {"MESSAGE LEFTX", "MESSAGE LEFT"},
      {"mEsSaGe lEfT", "MESSAGE LEFT"},
      {"MESSAGE\LEFT", "MESSAGE LEFT"},  // a blank is no byte with bit 5 set
      {"MÅSSAGE LEFT MESSAGE LEFT", "MESSAGE LEFT"},
      {"message lef message lefT", "MESSAGE LEFT"},
      {padding + "message left", "MESSAGE LEFT"},
      {padding + "MESSAGE LEFx " + padding + "Message left", "MESSAGE LEFT"},
      {padding + "conference joine", "CONFERENCE JOINED"},
      {padding + "(7) x", "(7)"},
      {"", "A"},
      {"abc", ""},
  };
  for (const auto& [text, what] : cases) {
    EXPECT_EQ(position_of_capitals(text, what), position_of(to_capitals(text), what)) << text;
  }
  EXPECT_EQ(position_of_capitals(padding + "Message Left", "MESSAGE LEFT"), padding.size() + 1);
  std::string out = "A";
  append_capitals(out, "bc d\xe9" "fghijk");
  EXPECT_EQ(out, "ABC D\xe9" "FGHIJK");
}

TEST(Text, HalvesGoToTheEvenNumber) {
  struct Case { std::int64_t numerator, expected; };
  for (Case c : {Case{40, 20}, Case{39, 20}, Case{37, 18}, Case{35, 18}, Case{33, 16},
                 Case{49, 24}, Case{0, 0}, Case{-1, 0}, Case{-3, -2}, Case{-2, -1}}) {
    EXPECT_EQ(half_to_even(c.numerator), c.expected) << c.numerator;
  }
}

TEST(MonthName, TableAndOutOfRange) {
  EXPECT_EQ(month_name(1), "January");
  EXPECT_EQ(month_name(9), "September");
  EXPECT_EQ(month_name(12), "December");
  for (int bad : {0, 13, -1, 32767}) EXPECT_EQ(month_name(static_cast<std::int16_t>(bad)), "") << bad;
}

}  // namespace
}  // namespace quillbox
