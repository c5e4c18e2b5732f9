/*
 * Checks the date text against fixed dates, given directly and through a clock.
 */
#include "store/date_text.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(DateText, MonthInCapitalsDayWithoutZeroFourDigitYear) {
  struct Case {
    CalendarDate date;
    const char* text;
  };
  // The rows cover each of the twelve months, and one-digit days such as 7 must come out without a
  // leading zero.
  const Case cases[] = {
      {{1992, 3, 7}, "MARCH 7, 1992"},      {{1992, 12, 25}, "DECEMBER 25, 1992"},
      {{1992, 5, 1}, "MAY 1, 1992"},        {{2001, 1, 9}, "JANUARY 9, 2001"},
      {{1999, 2, 10}, "FEBRUARY 10, 1999"}, {{2024, 4, 30}, "APRIL 30, 2024"},
      {{1980, 6, 15}, "JUNE 15, 1980"},     {{2099, 7, 31}, "JULY 31, 2099"},
      {{1995, 8, 2}, "AUGUST 2, 1995"},     {{1993, 9, 30}, "SEPTEMBER 30, 1993"},
      {{1994, 10, 3}, "OCTOBER 3, 1994"},   {{1996, 11, 11}, "NOVEMBER 11, 1996"},
      {{2005, 1, 1}, "JANUARY 1, 2005"},
  };
  for (const Case& c : cases) EXPECT_EQ(date_text(c.date), c.text);
}

TEST(DateText, TodayComesFromTheClock) {
  Clock clock;
  // A fixed clock keeps the result the same on whatever day the test runs.
  clock.fixed = true;
  clock.date = {1992, 9, 5};
  EXPECT_EQ(date_text_of_today(clock), "SEPTEMBER 5, 1992");
}

}  // namespace
}  // namespace quillbox
