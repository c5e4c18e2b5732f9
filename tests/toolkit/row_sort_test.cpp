/*
 * Checks the row sort over texts, packed keys and fixed-size elements: result codes, the places
 * equal rows end in, and the work size written back. Small builders make a table and its settings,
 * a sort changes the table in place, and tags kept outside the key tell which row went where.
 * Hand-worked cases come first. The reference transcription is then held to two of them and
 * becomes the yardstick for random tables, while packed keys are measured against the text sort.
 * Random rounds are seeded from the round number, so a failing round can be repeated alone.
 */
#include "toolkit/row_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/text.h"
#include "support/row_sort_reference.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {
namespace {

constexpr std::size_t kProgramTableTexts = 601;  // indices 0 to 600

// A row whose key window (its first 25 characters) is `key` padded with
// blanks, told apart from rows with the same key by the tag after column 25.
std::string keyed(std::string_view key, int tag) {
  // resize cuts as well as pads: a key over 25 characters would lose its end, and the '#' stands
  // at column 26, just outside a window of 25.
  std::string row(key);
  row.resize(25, ' ');
  return row + "#" + std::to_string(tag);
}

// The last '#' counts, so a key may hold one itself. A row without any gives -1; text after it
// that does not begin with a number makes std::stoi throw.
int tag_of(const std::string& row) {
  const std::size_t mark = row.rfind('#');
  return mark == std::string::npos ? -1 : std::stoi(row.substr(mark + 1));
}

// A report row as the report builds it: the name padded to 27, the messages
// text padded to 11 between the two colour markers, then the joins text.
std::string report_row(std::string_view name, std::string_view messages, std::string_view joins) {
  // The padding runs two columns past the 25-character key, so columns 26 and 27 belong to the
  // name but not to the key. A name over 27 characters would be cut.
  std::string row(name);
  row.resize(27, ' ');
  row += "@X0E";
  std::string field(messages);
  field.resize(11, ' ');
  return row + field + "@X0A" + std::string(joins);
}

// The program's table of 601 texts with `rows` at indices 1 up.
std::vector<std::string> program_table(const std::vector<std::string>& rows) {
  // Index 0 and the places after the rows stay empty strings, which are too short for any key, so
  // a range that wrongly took one in would end with -1. At most 600 rows fit, since table[i + 1]
  // is not bounds-checked.
  std::vector<std::string> table(kProgramTableTexts);
  for (std::size_t i = 0; i < rows.size(); ++i) table[i + 1] = rows[i];
  return table;
}

// The settings of the program's call from the report.
ToolkitSettings program_call(int row_count) {
  // Column 1 with length 25 is the window keyed() fills. Work size 0 asks for the automatic size,
  // at least 1040 bytes or 520 stack entries. A row count of 0 gives the empty range 1 to 0;
  // several tests start from it and set their own range.
  ToolkitSettings settings;
  toolkit_init(settings);
  settings.first_row = 1;
  settings.last_row = static_cast<std::int16_t>(row_count);
  settings.key_column = 1;
  settings.key_length = 25;
  settings.compare_kind = 2;
  settings.descending = 0;
  settings.work_size = 0;
  return settings;
}

// Both ends are included, and they are positions in the vector, not the sort's indices: with a
// lower bound of 10, position 0 is index 10.
std::vector<int> tags(const std::vector<std::string>& table, std::size_t from, std::size_t to) {
  std::vector<int> result;
  for (std::size_t i = from; i <= to; ++i) result.push_back(tag_of(table[i]));
  return result;
}

// Rows tagged 1..n by their places before the sort, all with the same key.
std::vector<std::string> equal_rows(int n, std::string_view key = "SAME") {
  // Equal rows are the heaviest load for the boundary stack: each partition cuts off a single row
  // and pushes one entry, and nothing is popped until two rows are left.
  std::vector<std::string> rows;
  for (int tag = 1; tag <= n; ++tag) rows.push_back(keyed(key, tag));
  return rows;
}

// ---------------------------------------------------------------------------
// Edge cases of the program's call.

TEST(RowSort, LastRowAboveTheTableIsLoweredToItsUpperBound) {
  // The keys run from K1600 down to K1001, all of the same length, so byte order is number order
  // and index i must end with tag i. Row 0 has only 13 characters and would give -1 if the range
  // took it in.
  std::vector<std::string> rows;
  for (int i = 600; i >= 1; --i) rows.push_back(keyed("K" + std::to_string(1000 + i), i));
  std::vector<std::string> table = program_table(rows);
  table[0] = "index 0 stays";
  ToolkitSettings settings = program_call(700);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table[0], "index 0 stays");
  for (int i = 1; i <= 600; ++i) EXPECT_EQ(tag_of(table[static_cast<std::size_t>(i)]), i);
  EXPECT_EQ(settings.work_size, 0);
}

TEST(RowSort, FirstRowBelowTheLowerBoundIsRaisedToIt) {
  std::vector<std::string> table = {keyed("C", 0), keyed("B", 1), keyed("A", 2)};
  ToolkitSettings settings = program_call(2);
  settings.first_row = -100;
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(tags(table, 0, 2), (std::vector<int>{2, 1, 0}));

  // A table whose lower bound is not 0: indices 10 to 13, rows 11 to 12.
  std::vector<std::string> shifted = {keyed("D", 10), keyed("C", 11), keyed("B", 12),
                                      keyed("A", 13)};
  // Indices 11 and 12 are positions 1 and 2, so C and B change places. D and A are out of order
  // too, but lie outside the range and must stay.
  settings.first_row = 11;
  settings.last_row = 12;
  EXPECT_EQ(row_sort(shifted, 10, settings), kSortOk);
  EXPECT_EQ(tags(shifted, 0, 3), (std::vector<int>{10, 12, 11, 13}));
}

TEST(RowSort, EmptyRangeGivesMinusFour) {
  // Once the ends are drawn into the table, the four ranges are 1 to 0, 5 to 3, 1 to -1 for the
  // table without rows, and 700 to 600. In each the last row is below the first.
  std::vector<std::string> table = program_table({});
  ToolkitSettings settings = program_call(0);
  EXPECT_EQ(row_sort(table, 0, settings), kSortEmptyRange);
  settings.first_row = 5;
  settings.last_row = 3;
  EXPECT_EQ(row_sort(table, 0, settings), kSortEmptyRange);
  std::vector<std::string> empty;
  settings = program_call(10);
  EXPECT_EQ(row_sort(empty, 0, settings), kSortEmptyRange);
  // A range entirely beyond the table.
  settings.first_row = 700;
  settings.last_row = 800;
  EXPECT_EQ(row_sort(table, 0, settings), kSortEmptyRange);
  EXPECT_EQ(settings.work_size, 0);
}

TEST(RowSort, OneRowIsInOrderWithoutAnyComparison) {
  // The row is too short for the key window and the key column is even
  // negative: neither matters, since nothing is compared.
  std::vector<std::string> table = program_table({"short"});
  ToolkitSettings settings = program_call(1);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table[1], "short");
  settings.key_column = -5;
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table[1], "short");
}

TEST(RowSort, RowsInOrderStayAndReversedRowsComeOutInOrder) {
  // The keys all differ, so there is one right order and the whole table can be compared at once.
  // The numbers 101 to 140 have equal length, which makes byte order number order.
  std::vector<std::string> rows;
  for (int i = 1; i <= 40; ++i) rows.push_back(keyed("ROW " + std::to_string(100 + i), i));
  std::vector<std::string> table = program_table(rows);
  const std::vector<std::string> before = table;
  ToolkitSettings settings = program_call(40);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, before);

  std::reverse(rows.begin(), rows.end());
  table = program_table(rows);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, before);
}

TEST(RowSort, TwoRows) {
  // Two rows are not partitioned: they are compared once and exchanged only if the first is the
  // greater, so an equal pair keeps its order, which larger equal groups do not.
  std::vector<std::string> table = program_table({keyed("B", 1), keyed("A", 2)});
  ToolkitSettings settings = program_call(2);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(tags(table, 1, 2), (std::vector<int>{2, 1}));

  table = program_table({keyed("A", 1), keyed("A", 2)});
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(tags(table, 1, 2), (std::vector<int>{1, 2}));
}

// Seven rows the sort holds equal end in the order its steps leave them in,
// whatever tells them apart past the key and whichever way it sorts.
TEST(RowSort, SevenEqualRowsEndInTheOrderOfTheSteps) {
  // Report rows whose names agree in their first 25 characters.
  std::vector<std::string> past_the_key;
  // Columns 26 and 27 fall from "gy" in row 1 to "as" in row 7. If the comparison ran past column
  // 25, the rows would come out as 7 down to 1.
  for (int i = 1; i <= 7; ++i) {
    std::string name(25, 'N');
    name += static_cast<char>('a' + (7 - i));
    name += static_cast<char>('z' - i);
    past_the_key.push_back(report_row(name, std::to_string(i), "#" + std::to_string(i)));
  }
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::int16_t descending;
  };
  const Case cases[] = {
      {"the same key", equal_rows(7), 0},
      {"keys that differ only in columns 26 and 27", past_the_key, 0},
      {"the same key, descending", equal_rows(7), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> table = program_table(c.rows);
    ToolkitSettings settings = program_call(7);
    settings.descending = c.descending;
    EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
    // With equal rows the upward scan reaches the end, the pivot is exchanged with the last row
    // and that row is cut off. From 1 2 3 4 5 6 7, exchanging places 4-7, 3-6, 3-5, 2-4 and 2-3
    // gives 1 5 7 2 6 3 4. Descending changes nothing, since an equal comparison negated is still
    // equal.
    EXPECT_EQ(tags(table, 1, 7), (std::vector<int>{1, 5, 7, 2, 6, 3, 4}));
  }
}

TEST(RowSort, SixRowsWithRepeatedKeys) {
  // The first pivot is place 3, an X. Nothing is greater, so it is exchanged with place 6. The
  // next pivot, tag 6 now in place 3, changes places with tag 1. Places 2 to 5 are then
  // partitioned twice more, which leaves the A rows as 6, 2 and the X rows as 5, 1, 3.
  std::vector<std::string> table = program_table(
      {keyed("X", 1), keyed("A", 2), keyed("X", 3), keyed("B", 4), keyed("X", 5), keyed("A", 6)});
  ToolkitSettings settings = program_call(6);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(tags(table, 1, 6), (std::vector<int>{6, 2, 4, 5, 1, 3}));
}

TEST(RowSort, DescendingPutsGreaterKeysFirst) {
  std::vector<std::string> table =
      program_table({keyed("B", 1), keyed("D", 2), keyed("A", 3), keyed("C", 4), keyed("E", 5)});
  ToolkitSettings settings = program_call(5);
  settings.descending = -1;  // any value but 0
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(tags(table, 1, 5), (std::vector<int>{5, 2, 4, 1, 3}));
}

TEST(RowSort, BoundaryStackHolds520EntriesFor600Rows) {
  // 521 equal rows need the bottom entry and one for each partition of 521 down to 3 rows: 1 + 519
  // = 520, exactly 1040 / 2. One more row needs a 521st entry, which is refused.
  std::vector<std::string> table = program_table(equal_rows(521));
  ToolkitSettings settings = program_call(521);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(settings.work_size, 0);

  std::vector<std::string> rows = equal_rows(522);
  table = program_table(rows);
  settings = program_call(522);
  EXPECT_EQ(row_sort(table, 0, settings), kSortStackFull);
  EXPECT_EQ(settings.work_size, 1040);
  // The same rows, in whatever order the sort left them.
  std::vector<int> left = tags(table, 1, 522);
  // The stack is tested after the pivot has been exchanged, so a stopped sort leaves rows moved.
  // Sorting the tags shows that none was lost or doubled.
  std::sort(left.begin(), left.end());
  for (int i = 1; i <= 522; ++i) EXPECT_EQ(left[static_cast<std::size_t>(i - 1)], i);
  EXPECT_EQ(table[0], "");
  for (std::size_t i = 523; i < table.size(); ++i) EXPECT_EQ(table[i], "");
}

TEST(RowSort, ShortRowStopsTheSortAndEarlierExchangesStay) {
  // Rows 1-5, pivot row 3 (M). Scan up stops at row 1 (Z), scan down at
  // row 5 (A); they are exchanged; then scan up meets the short row 2.
  std::vector<std::string> table =
      program_table({keyed("Z", 1), "TOO SHORT", keyed("M", 3), keyed("N", 4), keyed("A", 5)});
  ToolkitSettings settings = program_call(5);
  EXPECT_EQ(row_sort(table, 0, settings), kSortRowTooShort);
  EXPECT_EQ(tag_of(table[1]), 5);
  EXPECT_EQ(table[2], "TOO SHORT");
  EXPECT_EQ(tag_of(table[3]), 3);
  EXPECT_EQ(tag_of(table[4]), 4);
  EXPECT_EQ(tag_of(table[5]), 1);
  // The work size is written back when the stack fills, not when a row is too short.
  EXPECT_EQ(settings.work_size, 0);
}

TEST(RowSort, EmptyRowOrRowOfExactly24CharactersGivesMinusOne) {
  for (const std::string& bad : {std::string(), std::string(24, 'A')}) {
    // The bad row is row 2, the pivot of rows 1 to 3, since (1 + 4 - 1) / 2 = 2. The very first
    // comparison fails, before any exchange, so the table is unchanged.
    std::vector<std::string> table = program_table({keyed("A", 1), bad, keyed("B", 3)});
    const std::vector<std::string> before = table;
    ToolkitSettings settings = program_call(3);
    EXPECT_EQ(row_sort(table, 0, settings), kSortRowTooShort);
    EXPECT_EQ(table, before);
  }
  // Exactly 25 characters is enough.
  std::vector<std::string> table = program_table({std::string(25, 'B'), std::string(25, 'A')});
  ToolkitSettings settings = program_call(2);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table[1], std::string(25, 'A'));
}

TEST(RowSort, CapitalsBeforeSmallLettersAndPaddedNamesFirst) {
  // Plain byte values decide. A blank, 0x20, comes before '(', digits and letters, so ART leads;
  // '1' before '5' puts ART (12) ahead of ART (5); and small letters start at 0x61, after the
  // capitals, so art (1) is last.
  std::vector<std::string> table = program_table({
      report_row("art (1)", " 4", "2"),
      report_row("ART GALLERY (6)", "1", "1"),
      report_row("ZOO (9)", "7", "3"),
      report_row("ART (5)", "0", "0"),
      report_row("ART (12)", "-7", "9"),
      report_row("ART", "0", "0"),
      report_row("ARTS (3)", "0", "0"),
  });
  ToolkitSettings settings = program_call(7);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= 7; ++i) {
    // The copy into std::string is made while the temporary from substr still lives, that is,
    // before the end of the statement.
    names.push_back(std::string(trim_trailing_blanks(table[i].substr(0, 27))));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ART", "ART (12)", "ART (5)", "ART GALLERY (6)",
                                             "ARTS (3)", "ZOO (9)", "art (1)"}));
}

TEST(RowSort, BytesCompareUnsigned) {
  // The literals are split because "\xe9b" would be read as one longer hex escape. Only the first
  // byte is the key: 0x01, 0x7a, 0x7f, 0xe9. As a signed char 0xe9 is -23 and would come first.
  std::vector<std::string> table = {
      "\xe9"
      "b",
      "zz", "\x01z",
      "\x7f"
      "a"};
  ToolkitSettings settings = program_call(0);
  settings.first_row = 0;
  settings.last_row = 3;
  settings.key_length = 1;
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, (std::vector<std::string>{"\x01z", "zz",
                                             "\x7f"
                                             "a",
                                             "\xe9"
                                             "b"}));
}

TEST(RowSort, KeyLengthZeroComparesToTheEndShorterFirst) {
  // With length 0 the key runs to the end of each row. AB begins the rows "AB ", ABC and ABD and
  // so comes before them; of those three the blank, 0x20, is less than C.
  std::vector<std::string> table = {"B", "ABC", "AB", "A", "ABD", "AB "};
  ToolkitSettings settings = program_call(0);
  settings.first_row = 0;
  settings.last_row = 5;
  settings.key_length = 0;
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, (std::vector<std::string>{"A", "AB", "AB ", "ABC", "ABD", "B"}));

  // From key column 3 to the end: "xxB" > "yyA", "zz" has no third character.
  table = {"xxB", "yyA"};
  settings.first_row = 0;
  settings.last_row = 1;
  settings.key_column = 3;
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, (std::vector<std::string>{"yyA", "xxB"}));
  table = {"xxB", "zz"};
  EXPECT_EQ(row_sort(table, 0, settings), kSortRowTooShort);
  EXPECT_EQ(table, (std::vector<std::string>{"xxB", "zz"}));
  // Equal remainders are equal whatever stands before the key column.
  table = {"xxA", "yyA"};
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, (std::vector<std::string>{"xxA", "yyA"}));
}

TEST(RowSort, KeyColumnZeroCountsAsOneAndOtherColumnsShiftTheWindow) {
  // The table carries over from one call to the next. Column 0 acts as 1 and gives AB, BA; column
  // 2 then compares B with A and turns the rows round again.
  std::vector<std::string> table = {"BA", "AB"};
  ToolkitSettings settings = program_call(0);
  settings.first_row = 0;
  settings.last_row = 1;
  settings.key_column = 0;
  settings.key_length = 1;
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, (std::vector<std::string>{"AB", "BA"}));
  settings.key_column = 2;
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table, (std::vector<std::string>{"BA", "AB"}));
  // Column 2, length 2 needs 3 characters.
  settings.key_length = 2;
  EXPECT_EQ(row_sort(table, 0, settings), kSortRowTooShort);
}

TEST(RowSort, NegativeKeyColumnOrLengthStopsAtTheFirstComparison) {
  // A negative column or length is refused when two rows are compared, not when the settings are
  // taken in, which is why a range of one row passes with such a column. No exchange has happened
  // by then, so the table is unchanged.
  std::vector<std::string> table = program_table({keyed("B", 1), keyed("A", 2), keyed("C", 3)});
  const std::vector<std::string> before = table;
  ToolkitSettings settings = program_call(3);
  settings.key_column = -1;
  EXPECT_EQ(row_sort(table, 0, settings), kSortRowTooShort);
  EXPECT_EQ(table, before);
  settings = program_call(3);
  settings.key_length = -1;
  EXPECT_EQ(row_sort(table, 0, settings), kSortRowTooShort);
  EXPECT_EQ(table, before);
}

TEST(RowSort, CompareKindPlaysNoPartForTexts) {
  for (int kind : {0, 1, 2, 3, -1}) {
    std::vector<std::string> table = program_table(equal_rows(6));
    // A sorts before SAME, so this row must reach index 1 under every kind tried. For fixed-size
    // elements, by contrast, the kind decides how keys compare.
    table[3] = keyed("A", 3);
    ToolkitSettings settings = program_call(6);
    settings.compare_kind = static_cast<std::int16_t>(kind);
    EXPECT_EQ(row_sort(table, 0, settings), kSortOk) << kind;
    EXPECT_EQ(tag_of(table[1]), 3) << kind;
  }
}

TEST(RowSort, WorkSizeSetExplicitly) {
  // The low 16 bits count, rounded down to a multiple of 16; below 16 the automatic size is taken.
  // So 47 gives 32 bytes, 16 entries and 17 rows; 0xFFFF0030 gives 0x30 = 48 bytes, 24 entries and
  // 25 rows; 0x50000 has low bits of 0 and gives 1040.
  struct Case {
    std::int32_t work_size;
    int fits;            // the most equal rows that sort with result 0
    std::int32_t wrote;  // work_size after one more row gives -3
  };
  // n equal rows need n - 1 entries: the last + 1 at the bottom, then one
  // per partition of 3 or more rows.
  for (Case c : {Case{64, 33, 64}, Case{40, 17, 32}, Case{47, 17, 32}, Case{16, 9, 16},
                 Case{0x10040, 33, 64}, Case{static_cast<std::int32_t>(0xFFFF0030u), 25, 48},
                 Case{15, 521, 1040}, Case{0x50000, 521, 1040}}) {
    std::vector<std::string> table = program_table(equal_rows(c.fits));
    ToolkitSettings settings = program_call(c.fits);
    settings.work_size = c.work_size;
    EXPECT_EQ(row_sort(table, 0, settings), kSortOk) << c.work_size;
    EXPECT_EQ(settings.work_size, c.work_size) << "not written on success";

    table = program_table(equal_rows(c.fits + 1));
    settings = program_call(c.fits + 1);
    settings.work_size = c.work_size;
    EXPECT_EQ(row_sort(table, 0, settings), kSortStackFull) << c.work_size;
    EXPECT_EQ(settings.work_size, c.wrote) << c.work_size;
  }
}

TEST(RowSort, WorkBytesRule) {
  // The arguments are work size, first row and last row. The automatic size is last - first but at
  // least 1040: rows 1 to 1042 give 1041, which is not rounded here. An explicit size goes by its
  // low 16 bits, so -1 counts as 65535 and is rounded down to 65520.
  EXPECT_EQ(sort_work_bytes(0, 1, 600), 1040);
  EXPECT_EQ(sort_work_bytes(15, 1, 600), 1040);
  EXPECT_EQ(sort_work_bytes(0, 1, 1041), 1040);
  EXPECT_EQ(sort_work_bytes(0, 1, 1042), 1041);
  EXPECT_EQ(sort_work_bytes(0, 0, 32767), 32767);
  EXPECT_EQ(sort_work_bytes(0, -32768, 32767), 65535);
  EXPECT_EQ(sort_work_bytes(16, 1, 600), 16);
  EXPECT_EQ(sort_work_bytes(31, 1, 600), 16);
  EXPECT_EQ(sort_work_bytes(2000, 1, 600), 2000);
  EXPECT_EQ(sort_work_bytes(-1, 1, 600), 65520);
  EXPECT_EQ(sort_work_bytes(0x10000, 1, 600), 1040);
  EXPECT_EQ(sort_work_bytes(0x7FFF0010, 1, 600), 16);
}

TEST(RowSort, OddAutomaticWorkBytesAreWrittenBackRoundedDownToEven) {
  // 1044 rows: last - first = 1043 bytes, 521 entries; 1043 equal rows need
  // 1042 entries, so the stack fills and 1042 is written back.
  std::vector<std::string> table(1045);
  for (int i = 1; i <= 1044; ++i) table[static_cast<std::size_t>(i)] = keyed("SAME", i);
  ToolkitSettings settings = program_call(1044);
  EXPECT_EQ(row_sort(table, 0, settings), kSortStackFull);
  EXPECT_EQ(settings.work_size, 1042);
}

std::string random_key(std::mt19937& rng, std::size_t length) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz0123456789";
  // sizeof counts the closing zero and the upper bound is inclusive, hence - 2: 63 characters,
  // indices 0 to 62.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string key;
  for (std::size_t i = 0; i < length; ++i) key.push_back(kLetters[pick(rng)]);
  return key;
}

void expect_sorted_by_first_25(const std::vector<std::string>& table, std::size_t from,
                               std::size_t to) {
  // `to` is included: the last pair checked is to - 1 and to. A failed ASSERT returns from this
  // helper only, so the calling test goes on.
  for (std::size_t i = from; i < to; ++i) {
    ASSERT_LE(table[i].compare(0, 25, table[i + 1], 0, 25), 0) << i;
  }
}

TEST(RowSort, LargestTablesOfThePortDoNotOverflow) {
  std::mt19937 rng(7);
  // 32,768 texts, rows 1 to 32,767.
  std::vector<std::string> table(32768);
  for (std::size_t i = 1; i < table.size(); ++i) table[i] = random_key(rng, 27);
  ToolkitSettings settings = program_call(32767);
  EXPECT_EQ(row_sort(table, 0, settings), kSortOk);
  EXPECT_EQ(table[0], "");
  expect_sorted_by_first_25(table, 1, 32767);

  // Lower bound 1, 32,767 texts: the index past the last row is 32,768.
  std::vector<std::string> shifted(32767);
  for (std::string& row : shifted) row = random_key(rng, 25);
  settings = program_call(32767);
  EXPECT_EQ(row_sort(shifted, 1, settings), kSortOk);
  expect_sorted_by_first_25(shifted, 0, shifted.size() - 1);

  // The widest table: 65,535 texts from index -32,768 to 32,766.
  std::vector<std::string> widest(65535);
  for (std::string& row : widest) row = random_key(rng, 25);
  settings = program_call(0);
  // The last row asked for, 32767, is one above the table's last index, -32768 + 65535 - 1 =
  // 32766, and is lowered to it.
  settings.first_row = std::numeric_limits<std::int16_t>::min();
  settings.last_row = std::numeric_limits<std::int16_t>::max();
  EXPECT_EQ(row_sort(widest, -32768, settings), kSortOk);
  expect_sorted_by_first_25(widest, 0, widest.size() - 1);

  // One more text is refused before anything else; work size stays.
  std::vector<std::string> too_wide(65536, "x");
  // 12 is below 16 and would count as automatic. That it survives tells this refusal from a full
  // stack, which gives the same result but writes a size back.
  settings.work_size = 12;
  EXPECT_EQ(row_sort(too_wide, -32768, settings), kSortStackFull);
  EXPECT_EQ(settings.work_size, 12);
}

TEST(RowSort, FarLowerBoundsGiveEmptyRanges) {
  std::vector<std::string> table(10, std::string(25, 'A'));
  ToolkitSettings settings = program_call(0);
  settings.first_row = -32768;
  settings.last_row = 32767;
  // Each table shares no index with the 16-bit row numbers. With the greatest int as lower bound,
  // the tenth row's index is nine past what an int can hold, so the bounds have to be worked out
  // in a wider type.
  EXPECT_EQ(row_sort(table, -40000, settings), kSortEmptyRange);
  EXPECT_EQ(row_sort(table, 40000, settings), kSortEmptyRange);
  EXPECT_EQ(row_sort(table, std::numeric_limits<int>::max(), settings), kSortEmptyRange);
  EXPECT_EQ(row_sort(table, std::numeric_limits<int>::min(), settings), kSortEmptyRange);
  // Lower bound -32,773: indices -32,773 to -32,764, of which -32,768 to
  // -32,764 are in the range.
  table[0] = "Z";
  // Position 5 is index -32768, the first in range. The row of zeros sorts before the rows of A
  // and moves there. "Z" stays outside and, with one character, would give -1 if it were compared.
  table[9] = std::string(25, '0');
  EXPECT_EQ(row_sort(table, -32773, settings), kSortOk);
  EXPECT_EQ(table[0], "Z");
  EXPECT_EQ(table[5], std::string(25, '0'));
}

// ---------------------------------------------------------------------------
// The sort against a second transcription of its steps (support/row_sort_reference.h).

using testing::reference_sort;

TEST(RowSortReference, ReferenceGivesThePartsExamples) {
  // The hand-worked order and the full stack pin down the reference itself; the random tests below
  // show only that two sorts agree.
  std::vector<std::string> table = program_table(equal_rows(7));
  ToolkitSettings settings = program_call(7);
  EXPECT_EQ(reference_sort(table, 0, settings), 0);
  EXPECT_EQ(tags(table, 1, 7), (std::vector<int>{1, 5, 7, 2, 6, 3, 4}));
  table = program_table(equal_rows(522));
  settings = program_call(522);
  EXPECT_EQ(reference_sort(table, 0, settings), -3);
  EXPECT_EQ(settings.work_size, 1040);
}

// The key window of a row, for checking order (rows of result 0 have one).
std::string window(const std::string& row, const ToolkitSettings& settings) {
  // The caller asks only about pairs from a range that sorted with result 0, where the rows were
  // long enough and neither column nor length was negative. Otherwise the casts would wrap and
  // substr could throw.
  const std::size_t s =
      settings.key_column == 0 ? 0 : static_cast<std::size_t>(settings.key_column - 1);
  if (settings.key_length == 0) return row.substr(s);
  return row.substr(s, static_cast<std::size_t>(settings.key_length));
}

// When one text begins the other, the shorter is smaller. That matters for key length 0, where
// windows differ in length; with a set length they are equally long and the bytes alone decide.
int unsigned_compare(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Sorts `table` by the reference transcription and by row_sort(): both
// must give the same result, the same rows in the same places and the same
// work size written back. row_sort()'s rows and result are handed back.
void sort_as_reference(const std::vector<std::string>& table, int lower,
                       const ToolkitSettings& settings, unsigned round,
                       std::vector<std::string>& actual, std::int16_t& actual_result) {
  // Both sorts get their own copies of the table and settings, since each changes them in place.
  // ASSERT needs a function returning void, hence the two out parameters, which are set before the
  // first check.
  std::vector<std::string> expected = table;
  ToolkitSettings expected_settings = settings;
  const std::int16_t expected_result = reference_sort(expected, lower, expected_settings);
  actual = table;
  ToolkitSettings actual_settings = settings;
  actual_result = row_sort(actual, lower, actual_settings);
  ASSERT_EQ(actual_result, expected_result) << "round " << round;
  ASSERT_EQ(actual, expected) << "round " << round;
  ASSERT_EQ(actual_settings.work_size, expected_settings.work_size) << "round " << round;
}

TEST(RowSortProperty, RandomTablesMatchTheReferenceAndComeOutOrdered) {
  // Few letters make equal keys common, B beside b shows a comparison that ignores case, and 0xe9
  // one that takes bytes as signed.
  static constexpr char kAlphabet[] = {'A', 'B', 'b', ' ', '\xe9'};
  int results[5] = {0, 0, 0, 0, 0};  // 0, -1, -2, -3, -4
  for (unsigned round = 0; round < 600; ++round) {
    // A generator for each round keeps its table independent of the rounds before. The C++
    // standard fixes the numbers mt19937 gives but not what uniform_int_distribution makes of
    // them, so another standard library may build other tables and reach other counts at the end.
    std::mt19937 rng(round);
    auto uniform = [&](int from, int to) {
      return std::uniform_int_distribution<int>(from, to)(rng);
    };
    ToolkitSettings settings;
    toolkit_init(settings);
    const int size = uniform(0, 9) == 0 ? uniform(100, 700) : uniform(0, 40);
    // The repeats make 0 the lower bound in three draws of seven. With -32770 the first two
    // indices lie below the 16-bit range, so the row numbers below must be clamped before the
    // cast.
    const int lower =
        std::vector<int>{0, 0, 0, 1, -3, 7, -32770}[static_cast<std::size_t>(uniform(0, 6))];
    settings.first_row =
        static_cast<std::int16_t>(std::clamp(lower + uniform(-2, 3), -32768, 32767));
    // One round in ten asks for row 32767, far past the last index, which is at most 7 + 700 - 1 =
    // 706, so that the sort has to lower it.
    settings.last_row = static_cast<std::int16_t>(
        uniform(0, 9) == 0 ? 32767 : std::clamp(lower + size - 1 + uniform(-3, 3), -32768, 32767));
    settings.key_column = static_cast<std::int16_t>(uniform(0, 29) == 0 ? -1 : uniform(0, 3));
    settings.key_length = static_cast<std::int16_t>(uniform(0, 29) == 0 ? -1 : uniform(0, 3));
    // Half the draws give 0, the others 1, 2 or 3, because any value but 0 means descending.
    settings.descending = static_cast<std::int16_t>(uniform(0, 1) * uniform(1, 3));
    settings.compare_kind = static_cast<std::int16_t>(uniform(0, 3));
    // 16 to 80 bytes hold 8 to 40 entries, few enough to run out. 0x10000 plus 0 to 40 goes by its
    // low bits: automatic below 16, otherwise 16 or 32 bytes. 1 to 15 and 0 are automatic as well.
    switch (uniform(0, 5)) {
      case 0:
        settings.work_size = uniform(16, 80);
        break;
      case 1:
        settings.work_size = 0x10000 + uniform(0, 40);
        break;
      case 2:
        settings.work_size = uniform(1, 15);
        break;
      default:
        settings.work_size = 0;
        break;
    }
    const int short_chance = uniform(0, 3) == 0 ? 20 : 0;  // per cent of rows

    // Column -1 would wrap as an unsigned size, so its rows are built as for column 1.
    const std::size_t s =
        settings.key_column <= 0 ? 0 : static_cast<std::size_t>(settings.key_column - 1);
    std::vector<std::string> table;
    for (int id = 0; id < size; ++id) {
      const std::size_t k = settings.key_length > 0 ? static_cast<std::size_t>(settings.key_length)
                                                    : static_cast<std::size_t>(uniform(0, 3));
      std::string row;
      // A full row has s + k characters, and one more for key length 0, since a row must reach
      // past s even when k came out 0. A short draw may still reach s + k.
      const std::size_t length = uniform(0, 99) < short_chance
                                     ? static_cast<std::size_t>(uniform(0, static_cast<int>(s + k)))
                                     : s + k + (settings.key_length == 0 ? 1 : 0);
      for (std::size_t j = 0; j < length; ++j) row.push_back(kAlphabet[uniform(0, 4)]);
      // With key length 0 a tag would be part of the key, so none is added. The tag also lengthens
      // short rows: with s + k = 5, two characters and "|7" make 4, still too short, but three
      // characters make 5 and the row counts as whole.
      if (settings.key_length > 0) row += "|" + std::to_string(id);  // identity after the key
      table.push_back(row);
    }

    std::vector<std::string> actual;
    std::int16_t actual_result = 0;
    ASSERT_NO_FATAL_FAILURE(
        sort_as_reference(table, lower, settings, round, actual, actual_result));
    // Results run from 0 down to -4, so the negated result is the index.
    ++results[-actual_result];

    // Whatever the result, the table holds the same rows.
    std::vector<std::string> a = actual;
    std::vector<std::string> b = table;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b) << "round " << round;

    if (actual_result != 0) continue;
    // The range is drawn into the table in the same way as the sort does it; rows outside it must
    // not have moved, and order is asked for only inside it.
    const long long first = std::max<long long>(settings.first_row, lower);
    const long long last = std::min<long long>(settings.last_row, lower + size - 1);
    for (long long index = 0; index < size; ++index) {
      const long long at = lower + index;
      if (at < first || at > last) {
        ASSERT_EQ(actual[static_cast<std::size_t>(index)], table[static_cast<std::size_t>(index)]);
      }
    }
    for (long long at = first; at < last; ++at) {
      const int order =
          unsigned_compare(window(actual[static_cast<std::size_t>(at - lower)], settings),
                           window(actual[static_cast<std::size_t>(at + 1 - lower)], settings));
      if (settings.descending == 0) {
        ASSERT_LE(order, 0) << "round " << round << " at " << at;
      } else {
        ASSERT_GE(order, 0) << "round " << round << " at " << at;
      }
    }
  }
  // Every kind of outcome that random tables can reach was reached.
  EXPECT_GT(results[0], 200);
  EXPECT_GT(results[1], 20);
  EXPECT_GT(results[3], 5);
  EXPECT_GT(results[4], 5);
  // The reference has no path that gives -2, and both sorts must agree.
  EXPECT_EQ(results[2], 0);
}

// Key windows of every length up to past the packed keys' 30 bytes, on
// tables large enough to fill the boundary stack, with keys from a small
// alphabet so that many are equal: rows that hold their whole window are
// sorted through packed keys, others (a short row in the range) as texts,
// and either way the steps are the reference's.
TEST(RowSortProperty, LongKeyWindowsAndLargeTablesMatchTheReference) {
  // Keys use the first `letters` entries, so 0xff comes in from four letters and the zero byte
  // from five. The zero byte shows a comparison that stops as at the end of a C string. With one
  // letter all whole windows are equal, the heaviest load for the stack.
  static constexpr char kAlphabet[] = {'A', 'B', ' ', '\xff', '\0'};
  int results[5] = {0, 0, 0, 0, 0};
  for (unsigned round = 0; round < 160; ++round) {
    std::mt19937 rng(1000 + round);
    auto uniform = [&](int from, int to) {
      return std::uniform_int_distribution<int>(from, to)(rng);
    };
    ToolkitSettings settings;
    toolkit_init(settings);
    // One round in eight is large enough for the automatic size to follow the range: 1500 equal
    // rows get 1499 bytes, or 749 entries, but need 1499 entries.
    const int size = uniform(0, 7) == 0 ? uniform(1500, 2500) : uniform(2, 300);
    const int lower = std::vector<int>{0, 1, -5}[static_cast<std::size_t>(uniform(0, 2))];
    // Both ends may be drawn in by up to two rows, so a table of two or three rows can give an
    // empty range. That outcome is counted but not asked for at the end.
    settings.first_row = static_cast<std::int16_t>(lower + uniform(0, 2));
    settings.last_row = static_cast<std::int16_t>(lower + size - 1 - uniform(0, 2));
    settings.key_column = static_cast<std::int16_t>(uniform(0, 5));
    settings.key_length = static_cast<std::int16_t>(uniform(1, 34));
    settings.descending = static_cast<std::int16_t>(uniform(0, 1));
    settings.work_size = uniform(0, 3) == 0 ? uniform(16, 400) : 0;
    const int letters = uniform(1, 5);  // how much of the alphabet the keys use
    const bool one_short = uniform(0, 5) == 0;

    const std::size_t s =
        settings.key_column == 0 ? 0 : static_cast<std::size_t>(settings.key_column - 1);
    const std::size_t k = static_cast<std::size_t>(settings.key_length);
    std::vector<std::string> table;
    for (int id = 0; id < size; ++id) {
      std::string row;
      for (std::size_t j = 0; j < s + k; ++j) {
        row.push_back(kAlphabet[uniform(0, letters - 1)]);
      }
      row += "|" + std::to_string(id);
      table.push_back(row);
    }
    // The cut takes the tag off as well and leaves the row one character short of its window. It
    // may hit a row outside the range, where it changes nothing.
    if (one_short) table[static_cast<std::size_t>(uniform(0, size - 1))].resize(s + k - 1);

    std::vector<std::string> actual;
    std::int16_t actual_result = 0;
    ASSERT_NO_FATAL_FAILURE(
        sort_as_reference(table, lower, settings, round, actual, actual_result));
    ++results[-actual_result];
  }
  EXPECT_GT(results[0], 60);
  EXPECT_GT(results[1], 5);
  EXPECT_GT(results[3], 10);
}

// The packed keys sorted directly: the same result, work size and places as
// the texts they were packed from.
TEST(RowSortPacked, KeysTakeThePlacesTheirTextsTake) {
  for (unsigned round = 0; round < 60; ++round) {
    std::mt19937 rng(5000 + round);
    auto uniform = [&](int from, int to) {
      return std::uniform_int_distribution<int>(from, to)(rng);
    };
    const int size = uniform(1, 1200);
    const int lower = uniform(0, 1);
    const std::size_t k = static_cast<std::size_t>(uniform(1, 30));
    std::vector<std::string> table;
    for (int id = 0; id < size; ++id) {
      std::string row;
      // Rounds take one, two or three letters in turn. With one letter all keys are equal, so a
      // range of more than 521 rows stops with a full stack, and the places left by a stopped sort
      // are compared too.
      for (std::size_t j = 0; j < k; ++j)
        row.push_back(static_cast<char>('A' + uniform(0, round % 3)));
      // The tag lies past the k key bytes and makes every row different, so the check of places
      // can also tell equal keys apart.
      row += "#" + std::to_string(id);
      table.push_back(row);
    }
    ToolkitSettings settings;
    toolkit_init(settings);
    settings.first_row = static_cast<std::int16_t>(lower + uniform(0, 1));
    settings.last_row = static_cast<std::int16_t>(lower + size - 1);
    settings.key_column = 1;
    settings.key_length = static_cast<std::int16_t>(k);
    settings.descending = static_cast<std::int16_t>(uniform(0, 1));
    settings.work_size = 0;

    std::vector<PackedKey> keys;
    // Rows outside the range get a key too, since the keys are indexed just as the table is. The
    // position n ties a key to its text after the sort.
    for (std::size_t n = 0; n < table.size(); ++n) {
      keys.push_back(pack_key(reinterpret_cast<const unsigned char*>(table[n].data()), k,
                              static_cast<std::uint16_t>(n)));
    }
    std::vector<std::string> texts = table;
    ToolkitSettings text_settings = settings;
    const std::int16_t text_result = row_sort(texts, lower, text_settings);
    ToolkitSettings key_settings = settings;
    const std::int16_t key_result = row_sort_packed(keys, lower, key_settings);
    ASSERT_EQ(key_result, text_result) << "round " << round;
    ASSERT_EQ(key_settings.work_size, text_settings.work_size) << "round " << round;
    // `table` still has the order from before the sorts, so a key's position leads back to its
    // row, which must be the one the text sort put in the same place.
    for (std::size_t n = 0; n < table.size(); ++n) {
      ASSERT_EQ(table[packed_position(keys[n])], texts[n]) << "round " << round << " at " << n;
    }
  }
}

TEST(RowSortPacked, PackedKeysCompareAsTheirBytes) {
  // c is less than a by its second byte although its third is greater, so earlier bytes must weigh
  // more. Were the bytes loaded lowest first, c would come out as the greatest key.
  const unsigned char a[] = {0x00, 0xff, 0x10};
  const unsigned char b[] = {0x00, 0xff, 0x11};
  const unsigned char c[] = {0x00, 0xfe, 0xff};
  // 65535 is the greatest 16-bit position and must come back whole beside the key bytes.
  EXPECT_EQ(packed_position(pack_key(a, 3, 65535)), 65535u);
  std::vector<PackedKey> keys = {pack_key(b, 3, 0), pack_key(a, 3, 1), pack_key(c, 3, 2)};
  ToolkitSettings settings;
  toolkit_init(settings);
  settings.first_row = 0;
  settings.last_row = 2;
  settings.descending = 0;
  settings.work_size = 0;
  ASSERT_EQ(row_sort_packed(keys, 0, settings), kSortOk);
  // 0xfe before 0xff in the second byte; then 0x10 before 0x11 in the third.
  EXPECT_EQ(packed_position(keys[0]), 2u);
  EXPECT_EQ(packed_position(keys[1]), 1u);
  EXPECT_EQ(packed_position(keys[2]), 0u);
}

// ---------------------------------------------------------------------------
// Fixed-size elements.

template <class T>
std::vector<unsigned char> pack(const std::vector<T>& values) {
  using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
  // Bytes go out lowest first whatever the machine's own order: 300 is 0x012C and becomes 2C 01.
  // For floating-point values bit_cast keeps the exact pattern, so -0 and 0 stay different bytes.
  std::vector<unsigned char> bytes;
  for (T value : values) {
    auto bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes.push_back(static_cast<unsigned char>(bits & 0xFFu));
      bits = static_cast<Bits>(bits >> 8);
    }
  }
  return bytes;
}

// Undoes pack() by reading each element from its highest byte down: 2C 01 gives 0x01, then 0x012C,
// which is 300. Bytes at the end that make no whole element are dropped.
template <class T>
std::vector<T> unpack(const std::vector<unsigned char>& bytes) {
  using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
  std::vector<T> values;
  for (std::size_t at = 0; at + sizeof(T) <= bytes.size(); at += sizeof(T)) {
    Bits bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) bits = static_cast<Bits>((bits << 8) | bytes[at + i]);
    values.push_back(std::bit_cast<T>(bits));
  }
  return values;
}

// Column 1 with length 0 makes the whole element the key, and the range covers all `count`
// elements, whose last index must fit in 16 bits.
ToolkitSettings fixed_call(std::int16_t kind, std::size_t count) {
  ToolkitSettings settings;
  toolkit_init(settings);
  settings.compare_kind = kind;
  settings.first_row = 0;
  settings.last_row = static_cast<std::int16_t>(count - 1);
  settings.key_column = 1;
  settings.key_length = 0;
  settings.descending = 0;
  settings.work_size = 0;
  return settings;
}

// Sorts the values in their byte form and turns them back. ASSERT cannot stand in a function that
// returns a value, so after a failed sort the bytes are still unpacked and returned.
template <class T>
std::vector<T> sorted_as(std::int16_t kind, std::vector<T> values, std::int16_t descending = 0) {
  std::vector<unsigned char> bytes = pack(values);
  ToolkitSettings settings = fixed_call(kind, values.size());
  settings.descending = descending;
  EXPECT_EQ(row_sort_fixed(bytes, sizeof(T), 0, settings), kSortOk);
  return unpack<T>(bytes);
}

TEST(RowSortFixed, IntegersOfTwoFourAndEightBytes) {
  using I16 = std::int16_t;
  using I32 = std::int32_t;
  using I64 = std::int64_t;
  EXPECT_EQ(sorted_as<I16>(0, {5, -3, 300, -300, 0, 32767, -32768, 1}),
            (std::vector<I16>{-32768, -300, -3, 0, 1, 5, 300, 32767}));
  // 256 is stored as 00 01 00 00 and would come before 1 if the bytes were compared from the
  // front, so it tells number order from byte order.
  EXPECT_EQ(sorted_as<I32>(0, {70000, -70000, 1, -1, INT32_MIN, INT32_MAX, 256}),
            (std::vector<I32>{INT32_MIN, -70000, -1, 1, 256, 70000, INT32_MAX}));
  // The low 32 bits of 1 << 40 are all 0, so a comparison of the low half alone would take it for
  // 0.
  EXPECT_EQ(sorted_as<I64>(0, {INT64_MAX, INT64_MIN, 0, -1, I64{1} << 40, -(I64{1} << 40)}),
            (std::vector<I64>{INT64_MIN, -(I64{1} << 40), -1, 0, I64{1} << 40, INT64_MAX}));
  // Kinds other than 1 and 2 act as 0.
  EXPECT_EQ(sorted_as<I16>(3, {2, -2, 1}), (std::vector<I16>{-2, 1, 2}));
  EXPECT_EQ(sorted_as<I16>(-1, {2, -2, 1}), (std::vector<I16>{-2, 1, 2}));
  EXPECT_EQ(sorted_as<I32>(0, {1, 3, 2, -5}, 1), (std::vector<I32>{3, 2, 1, -5}));
}

TEST(RowSortFixed, FloatingPointNumbersOrderedAsNumbers) {
  constexpr float kInfF = std::numeric_limits<float>::infinity();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // 1e-40f is below the smallest normal float, about 1.2e-38, and must still sort above 0.
  // Comparing the raw bits as integers would put -0.25 before -3e38.
  EXPECT_EQ(sorted_as<float>(1, {1.5f, -0.25f, -kInfF, kInfF, 0.0f, 3e38f, -3e38f, 1e-40f}),
            (std::vector<float>{-kInfF, -3e38f, -0.25f, 0.0f, 1e-40f, 1.5f, 3e38f, kInfF}));
  EXPECT_EQ(sorted_as<double>(1, {1e300, -1e-300, 2.5, -kInf, -2.5, 0.0}),
            (std::vector<double>{-kInf, -2.5, -1e-300, 0.0, 2.5, 1e300}));
  EXPECT_EQ(sorted_as<double>(1, {1.0, 3.0, 2.0}, 1), (std::vector<double>{3.0, 2.0, 1.0}));
  // -0 and 0 are equal: two equal rows stay as they are.
  for (const std::vector<double>& pair :
       {std::vector<double>{0.0, -0.0}, std::vector<double>{-0.0, 0.0}}) {
    // 0.0 == -0.0 holds for doubles, so the check is made on the bytes, where the sign bit would
    // show an exchange.
    std::vector<unsigned char> bytes = pack(pair);
    const std::vector<unsigned char> before = bytes;
    ToolkitSettings settings = fixed_call(1, 2);
    EXPECT_EQ(row_sort_fixed(bytes, 8, 0, settings), kSortOk);
    EXPECT_EQ(bytes, before);
  }
}

TEST(RowSortFixed, ByteWindowsCompareUnsigned) {
  // From column 2 the windows are 00 05, 7F 09, 80 00 and 80 01. The letters in front come out as
  // d, b, c, a, which shows that they play no part.
  std::vector<unsigned char> bytes = {'a', 0x80, 1, 'b', 0x7F, 9, 'c', 0x80, 0, 'd', 0x00, 5};
  ToolkitSettings settings = fixed_call(2, 4);
  settings.key_column = 2;  // the window runs from byte 2 to the end
  EXPECT_EQ(row_sort_fixed(bytes, 3, 0, settings), kSortOk);
  EXPECT_EQ(bytes,
            (std::vector<unsigned char>{'d', 0x00, 5, 'b', 0x7F, 9, 'c', 0x80, 0, 'a', 0x80, 1}));
  // Window of one byte at column 2: the two 0x80 rows are equal.
  bytes = {'a', 0x80, 1, 'c', 0x80, 0};
  settings = fixed_call(2, 2);
  settings.key_column = 2;
  settings.key_length = 1;
  EXPECT_EQ(row_sort_fixed(bytes, 3, 0, settings), kSortOk);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 0x80, 1, 'c', 0x80, 0}));
}

TEST(RowSortFixed, KeyInsideALargerElementMovesTheWholeElement) {
  // Element: tag byte, pad byte, 32-bit key, two more bytes.
  auto element = [](unsigned char tag, std::int32_t key) {
    // The tag stands on both sides of the key, so an exchange that moved only part of an element
    // would show.
    std::vector<unsigned char> e = {tag, 0xEE};
    for (unsigned char b : pack<std::int32_t>({key})) e.push_back(b);
    e.push_back(tag);
    e.push_back(0xDD);
    return e;
  };
  std::vector<unsigned char> bytes;
  const std::vector<std::pair<unsigned char, std::int32_t>> elements = {
      {1, 500}, {2, -7}, {3, 42}, {4, -70000}, {5, 42}};
  for (auto [tag, key] : elements) {
    for (unsigned char b : element(tag, key)) bytes.push_back(b);
  }
  bytes.push_back(0x99);  // a trailing byte that makes no element
  ToolkitSettings settings = fixed_call(0, 5);
  settings.key_column = 3;
  settings.key_length = 4;
  EXPECT_EQ(row_sort_fixed(bytes, 8, 0, settings), kSortOk);
  std::vector<unsigned char> expected;
  // 3 comes before 5 through the steps, not because equal rows keep their order: elements 1 and 4
  // are exchanged around pivot 3, and then 1 and 5 as the last pair.
  for (auto [tag, key] : std::vector<std::pair<unsigned char, std::int32_t>>{
           {4, -70000}, {2, -7}, {3, 42}, {5, 42}, {1, 500}}) {
    for (unsigned char b : element(tag, key)) expected.push_back(b);
  }
  expected.push_back(0x99);
  EXPECT_EQ(bytes, expected);
}

TEST(RowSortFixed, RangeAndLowerBound) {
  // Elements at indices 5 to 9; the range 6 to 8 only.
  std::vector<unsigned char> bytes = pack<std::int16_t>({9, 8, 7, 6, 5});
  ToolkitSettings settings = fixed_call(0, 1);
  // Indices 6 to 8 are positions 1 to 3, the values 8, 7 and 6. The 9 and the 5 at the ends are
  // out of order but outside the range.
  settings.first_row = 6;
  settings.last_row = 8;
  EXPECT_EQ(row_sort_fixed(bytes, 2, 5, settings), kSortOk);
  EXPECT_EQ(unpack<std::int16_t>(bytes), (std::vector<std::int16_t>{9, 6, 7, 8, 5}));
  // Element size 0 is a table of no elements.
  settings.first_row = 0;
  EXPECT_EQ(row_sort_fixed(bytes, 0, 0, settings), kSortEmptyRange);
}

TEST(RowSortFixed, RefusedWidthsAndWindows) {
  struct Case {
    std::int16_t kind;
    std::size_t element_size;
    std::int16_t key_column;
    std::int16_t key_length;
    std::int16_t result;
  };
  // The width that counts is that of the key window, not of the element: length 0 takes the rest
  // of the element, and length 2 in a 4-byte element of kind 1 is refused just as a 2-byte element
  // is.
  const Case cases[] = {
      {0, 1, 1, 0, -1},                     // width 1
      {1, 1, 1, 0, -1},  {0, 9, 1, 0, -1},  // width 9
      {1, 16, 1, 0, -1},                    // width 16
      {0, 8, 1, 3, -1},                     // widths 3, 5, 7: port decision -1
      {0, 8, 1, 5, -1},  {0, 8, 1, 7, -1},  {1, 8, 1, 3, -1},
      {1, 8, 1, 5, -1},  {1, 8, 1, 7, -1},  {0, 6, 1, 0, -3},  // width 6, either kind
      {1, 6, 1, 0, -3},  {3, 8, 1, 6, -3},                     // kind 3 acts as 0
      {1, 2, 1, 0, -3},                                        // width 2 of kind 1
      {1, 4, 1, 2, -3},  {0, 4, 1, -2, -1},                    // negative key length
      {2, 4, 1, -1, -1}, {2, 4, 5, 0, -1},   // kind 2 window starting beyond the element
      {2, 4, 9, 1, -1},  {2, 4, -1, 1, -1},  // negative key column
      {0, 4, -1, 2, -1}, {2, 4, 3, 3, -1},   // window ending beyond the element (port decision)
      {0, 4, 2, 4, -1},  {1, 8, 2, 8, -1},  {2, 4, 4, 0, 0},  // these fit
      {2, 4, 3, 2, 0},   {0, 4, 3, 2, 0},   {-5, 4, 0, 4, 0},
  };
  for (const Case& c : cases) {
    // 0 leads to the automatic 1040 bytes; 0x10030 goes by its low 16 bits, 0x30 = 48.
    for (std::int32_t work_size : {0, 0x10030}) {
      std::vector<unsigned char> bytes;
      // The bytes fall from 200, so the three rows start in descending order and an accepted case
      // has to change them. In those cases all bytes are above 127, so signed keys are all
      // negative and fall in the same way.
      for (unsigned char v = 0; v < 3 * c.element_size; ++v) {
        bytes.push_back(static_cast<unsigned char>(200 - v));
      }
      const std::vector<unsigned char> before = bytes;
      ToolkitSettings settings = fixed_call(c.kind, 3);
      settings.key_column = c.key_column;
      settings.key_length = c.key_length;
      settings.work_size = work_size;
      const std::string what = "kind " + std::to_string(c.kind) + " size " +
                               std::to_string(c.element_size) + " column " +
                               std::to_string(c.key_column) + " length " +
                               std::to_string(c.key_length) + " work " + std::to_string(work_size);
      EXPECT_EQ(row_sort_fixed(bytes, c.element_size, 0, settings), c.result) << what;
      if (c.result != 0) {
        EXPECT_EQ(bytes, before) << what;
      } else {
        EXPECT_NE(bytes, before) << what;
      }
      const std::int32_t written = work_size == 0 ? 1040 : 48;
      // A refusal with -3 writes the size back as a full stack does; 0 and -1 leave the setting as
      // it was given.
      EXPECT_EQ(settings.work_size, c.result == -3 ? written : work_size) << what;
    }
  }
}

TEST(RowSortFixed, RangeChecksComeBeforeWidthRefusals) {
  // Widths 3 of kind 0 and 6 of kind 1 are refused once there are rows to compare. With one
  // element or none the sort ends earlier, and so the work size is not written either.
  std::vector<unsigned char> bytes = {1, 2, 3};
  ToolkitSettings settings = fixed_call(0, 1);  // one element of width 3
  EXPECT_EQ(row_sort_fixed(bytes, 3, 0, settings), kSortOk);
  settings.last_row = -1;
  EXPECT_EQ(row_sort_fixed(bytes, 3, 0, settings), kSortEmptyRange);
  bytes = {1, 2, 3, 4, 5, 6};
  settings = fixed_call(1, 1);  // width 6 of kind 1, one element: no comparison
  EXPECT_EQ(row_sort_fixed(bytes, 6, 0, settings), kSortOk);
  EXPECT_EQ(settings.work_size, 0);
}

TEST(RowSortFixed, EqualIntegerRowsFollowTheSameSteps) {
  std::vector<std::int16_t> values(7, 4);
  std::vector<unsigned char> bytes;
  for (int tag = 1; tag <= 7; ++tag) {
    // Element: 16-bit key, then a tag byte outside the key.
    for (unsigned char b : pack<std::int16_t>({values[0]})) bytes.push_back(b);
    bytes.push_back(static_cast<unsigned char>(tag));
  }
  ToolkitSettings settings = fixed_call(0, 7);
  // Length 2 keeps the tag, the third byte, out of the key. Length 0 would make the window three
  // bytes wide, a width that kind 0 refuses.
  settings.key_length = 2;
  EXPECT_EQ(row_sort_fixed(bytes, 3, 0, settings), kSortOk);
  std::vector<int> order;
  for (std::size_t i = 2; i < bytes.size(); i += 3) order.push_back(bytes[i]);
  // This is the order seven equal texts end in, so the elements go through the same pivots and
  // exchanges as texts.
  EXPECT_EQ(order, (std::vector<int>{1, 5, 7, 2, 6, 3, 4}));
}

}  // namespace
}  // namespace quillbox
