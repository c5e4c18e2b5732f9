// Report rows: one per conference, and their sort.
//
// A row's text is the name followed by blanks up to 27 characters, "@X0E",
// the message count followed by blanks up to 11 characters, "@X0A" and the
// join count. The message count stands before the join count. Counts stay
// the text the store holds; the name is taken exactly as given. For a name
// longer than 27 characters or a message count longer than 11 no blank is
// added and the field keeps every character, so the field is then wider than
// its column.
//
// The table keeps each row's name, message count and join count one after
// another in one text, and beside each row the packed sort key of its text
// (its first 25 characters: the name, filled with blanks). Rows are numbered
// from 1 in the order they were added; the table's places 1 to the row count
// show them, each place holding a row's key and, in the key's position, the
// row's number. Place 0 is never used. The sort exchanges keys only, as the
// row sort exchanges texts, so it leaves the rows where the row sort would
// leave their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/row_sort.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {

constexpr std::size_t kNameFieldWidth = 27;
constexpr std::size_t kMessageFieldWidth = 11;
constexpr std::size_t kSortKeyLength = 25;
constexpr std::string_view kMessageMarker = "@X0E";
constexpr std::string_view kJoinMarker = "@X0A";

// Where a row's texts lie in the table's text: the name, then the messages,
// then the joins, one after another from `at`. (At most 32,767 rows of three
// lines of at most 32,767 characters keep every offset within 32 bits.)
struct ReportRow {
  std::uint32_t at = 0;
  std::uint32_t name_size = 0;
  std::uint32_t messages_size = 0;
  std::uint32_t joins_size = 0;
};

struct ReportRowTable {
  std::string text;                                           // every row's three texts
  std::vector<ReportRow> rows = std::vector<ReportRow>(1);    // rows[0] is never used
  std::vector<PackedKey> places = std::vector<PackedKey>(1);  // places[0] is never used
  std::size_t row_count = 0;
};

// Sets aside room for `rows` rows whose texts take `text_bytes` bytes in all
// (more is fine: room that is never filled costs no memory).
void reserve_report_rows(ReportRowTable& table, std::size_t rows, std::size_t text_bytes);

// Appends a row as row row_count + 1, at place row_count + 1. The counts lose
// the blanks at their start and end. Throws RunStop (65) when the table would
// pass the limit of the tally tables.
void add_report_row(ReportRowTable& table, std::string_view name, std::string_view joins,
                    std::string_view messages);

// Sets the settings the report sorts with (rows 1 to the row count, key
// columns 1 to 25, ascending, automatic work size) and has the row sort put
// the rows in order. Returns the sort's result: 0 when sorted, non-zero when
// the sort failed, leaving the rows in whatever order it reached.
std::int16_t sort_report_rows(ReportRowTable& table, ToolkitSettings& settings);

// The console line of a failed sort.
constexpr std::string_view kSortFailureMessage = "Error sorting conferences!";

// The row at `place` (1 to the row count).
const ReportRow& row_at_place(const ReportRowTable& table, std::size_t place);

// The three texts of a row.
std::string_view row_name(const ReportRowTable& table, const ReportRow& row);
std::string_view row_messages(const ReportRowTable& table, const ReportRow& row);
std::string_view row_joins(const ReportRowTable& table, const ReportRow& row);

}  // namespace quillbox
