/*
 * Checks the layout of the settings structure at compile time, then how a reserve size turns into
 * a byte count and which values toolkit_init writes. The last test goes through the whole program
 * instead, running it in a temporary directory and examining its console text and exit status. The
 * tests share no state, so their order does not matter.
 */
#include "toolkit/toolkit_settings.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "support/harness.h"

namespace quillbox {
namespace {

TEST(ToolkitSettings, SortFieldsStandInThePartsOrderWithTheirWidths) {
  static_assert(sizeof(ToolkitSettings::last_row) == 2);
  static_assert(sizeof(ToolkitSettings::first_row) == 2);
  static_assert(sizeof(ToolkitSettings::key_column) == 2);
  static_assert(sizeof(ToolkitSettings::compare_kind) == 2);
  static_assert(sizeof(ToolkitSettings::descending) == 2);
  static_assert(sizeof(ToolkitSettings::key_length) == 2);
  static_assert(sizeof(ToolkitSettings::reserve_size) == 4);
  static_assert(sizeof(ToolkitSettings::work_size) == 4);
  // The order checks compare offsets with less-than, so padding or further fields between two
  // neighbours would still pass, while swapping them stops the build.
  static_assert(offsetof(ToolkitSettings, last_row) < offsetof(ToolkitSettings, first_row));
  static_assert(offsetof(ToolkitSettings, first_row) < offsetof(ToolkitSettings, key_column));
  static_assert(offsetof(ToolkitSettings, key_column) < offsetof(ToolkitSettings, compare_kind));
  static_assert(offsetof(ToolkitSettings, compare_kind) < offsetof(ToolkitSettings, descending));
  static_assert(offsetof(ToolkitSettings, descending) < offsetof(ToolkitSettings, key_length));
  static_assert(offsetof(ToolkitSettings, key_length) < offsetof(ToolkitSettings, reserve_size));
  static_assert(offsetof(ToolkitSettings, reserve_size) < offsetof(ToolkitSettings, work_size));
  SUCCEED();
}

TEST(ToolkitSettings, ReserveIsRoundedUpTo32AndNeverBelow8192) {
  struct Case {
    std::int32_t size;
    std::int64_t bytes;
  };
  // 17000 lies between 531 * 32 and 532 * 32, so it becomes 17024, which itself stays put. Zero
  // and negative sizes end at the floor of 8192. The largest 32-bit size rounds up to 2147483648,
  // which needs the 64-bit result.
  for (Case c : {Case{17000, 17024}, Case{17024, 17024}, Case{17025, 17056}, Case{8192, 8192},
                 Case{8193, 8224}, Case{100, 8192}, Case{0, 8192}, Case{-1, 8192},
                 Case{-100000, 8192}, Case{2147483647, 2147483648}}) {
    EXPECT_EQ(reserve_bytes(c.size), c.bytes) << c.size;
  }
}

TEST(ToolkitSettings, InitialiserGivesDefaultsAndSetsReserveSize) {
  ToolkitSettings settings;
  // Stale values go in first, so the checks on these four fields prove that toolkit_init
  // overwrites them.
  settings.reserve_size = 5;
  settings.work_size = 1234;
  settings.descending = -1;
  settings.last_row = 77;
  toolkit_init(settings);
  EXPECT_EQ(settings.reserve_size, 17000);
  // The field keeps the unrounded 17000; rounding happens in reserve_bytes.
  EXPECT_EQ(reserve_bytes(settings.reserve_size), 17024);
  EXPECT_EQ(settings.work_size, 0);
  EXPECT_EQ(settings.descending, 0);
  EXPECT_EQ(settings.last_row, 0);
  EXPECT_EQ(settings.first_row, 1);
  EXPECT_EQ(settings.key_column, 1);
  EXPECT_EQ(settings.compare_kind, 2);
  EXPECT_EQ(settings.key_length, 0);
  EXPECT_EQ(settings.text_colour, 7);
  EXPECT_EQ(settings.back_colour, 0);
  EXPECT_EQ(settings.screen_columns, 80);
  EXPECT_EQ(settings.screen_rows, 25);
}

TEST(ToolkitSettings, RunStillStartsWithTheBannerAfterTheInitialiser) {
  // The initialiser prints nothing: the console begins with the banner.
  testing::TempDir dir;
  testing::RunResult result = testing::run_in(dir, {});
  // rfind from position 0 can match only at the very start, so any output before the banner fails
  // here.
  EXPECT_EQ(result.console.rfind(testing::banner_text(), 0), 0u) << result.console;
  EXPECT_EQ(result.status, 64);
}

}  // namespace
}  // namespace quillbox
