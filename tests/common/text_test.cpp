/*
 * Pins down the byte-level rules of the text helpers and the month table by exact results.
 * Capitals and the case-blind compare are checked over every byte value, the other helpers on
 * chosen edge cases. The tests share no state and can run in any order.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "toolkit/month_name.h"

namespace quillbox {
namespace {

TEST(Text, OnlyLettersAToZBecomeCapitals) {
  // The backquote (96) and the brace (123) stand just outside a-z; a range one too wide would turn
  // the backquote into @ (64).
  EXPECT_EQ(to_capitals("abc xyz {}`@ 09 \xe9\xe0"), "ABC XYZ {}`@ 09 \xe9\xe0");
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::string capitals = to_capitals(every_byte);
  for (int b = 0; b < 256; ++b) {
    const int expected = b >= 'a' && b <= 'z' ? b - 32 : b;
    // Compared as unsigned char, since a signed char would give byte 233 as -23.
    EXPECT_EQ(static_cast<unsigned char>(capital_of(static_cast<char>(b))), expected) << b;
    EXPECT_EQ(static_cast<unsigned char>(capitals[b]), expected) << b;
  }
}

// The case-blind compare is the letter case rule's: two bytes are the same
// letter exactly when their capitals are the same byte.
TEST(Text, CaseBlindCompareFollowsTheCapitals) {
  for (int b = 0; b < 256; ++b) {
    for (int c = 0; c < 256; ++c) {
      const char x = static_cast<char>(b), y = static_cast<char>(c);
      ASSERT_EQ(same_letter(x, y), capital_of(x) == capital_of(y)) << b << " " << c;
    }
  }
}

TEST(Text, TrimRemovesBlanksOnly) {
  // The tab ends the trimming on each side, so it stays.
  EXPECT_EQ(trim_blanks("  \tA B\t  "), "\tA B\t");
  EXPECT_EQ(trim_leading_blanks("  A  "), "A  ");
  EXPECT_EQ(trim_trailing_blanks("  A  "), "  A");
  EXPECT_EQ(trim_blanks("    "), "");
  for (std::string text : {"  \tA B\t  ", "    ", "", "A", " 12", "12 "}) {
    // Copied into a string, because trim_blanks() returns a view into text, which the next call
    // changes.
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
  // Start 4 is just past the three bytes and gives an empty text; a length that runs over, as
  // below, is cut short.
  EXPECT_EQ(cut("ABC", 4, 2), "");
  EXPECT_EQ(cut("ABC", 2, 10), "BC");
  EXPECT_EQ(cut("ABC", 1, 0), "");
}

TEST(Text, HalvesGoToTheEvenNumber) {
  struct Case {
    std::int64_t numerator, expected;
  };
  // 39 / 2 = 19.5 goes up to 20 but 37 / 2 = 18.5 down to 18; below zero, -1.5 gives -2 and -0.5
  // gives 0.
  for (Case c : {Case{40, 20}, Case{39, 20}, Case{37, 18}, Case{35, 18}, Case{33, 16}, Case{49, 24},
                 Case{0, 0}, Case{-1, 0}, Case{-3, -2}, Case{-2, -1}}) {
    EXPECT_EQ(half_to_even(c.numerator), c.expected) << c.numerator;
  }
}

TEST(MonthName, TableAndOutOfRange) {
  EXPECT_EQ(month_name(1), "January");
  EXPECT_EQ(month_name(9), "September");
  EXPECT_EQ(month_name(12), "December");
  for (int bad : {0, 13, -1, 32767})
    EXPECT_EQ(month_name(static_cast<std::int16_t>(bad)), "") << bad;
}

}  // namespace
}  // namespace quillbox
