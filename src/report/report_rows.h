// Report rows: one fixed-column text per conference, and their sort.
//
// A row is the name followed by blanks up to 27 characters, "@X0E", the
// message count followed by blanks up to 11 characters, "@X0A" and the join
// count. The message count stands before the join count. Counts stay the text
// the store holds; the name is taken exactly as given. For a name longer than
// 27 characters or a message count longer than 11 no blank is added and the
// field keeps every character, so the field is then wider than its column.
//
// The row table holds the rows at indices 1 to the row count; index 0 is
// never used. The sort moves rows only by exchanging them, so a row's fields
// are found again from its text: at the fixed columns for a row whose fields
// keep their widths, and from the widths noted for a wide row otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/store_triple.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {

constexpr std::size_t kNameFieldWidth = 27;
constexpr std::size_t kMessageFieldWidth = 11;
constexpr std::size_t kSortKeyLength = 25;
constexpr std::string_view kMessageMarker = "@X0E";
constexpr std::string_view kJoinMarker = "@X0A";

// The widths of a row's name field (name and blanks) and messages field.
struct RowFieldWidths {
  std::size_t name = kNameFieldWidth;
  std::size_t messages = kMessageFieldWidth;
};

// The three fields of a row, as views into its text.
struct RowFields {
  std::string_view name;      // the name with its blank fill
  std::string_view messages;  // the message count with its blank fill
  std::string_view joins;     // the join count; nothing follows it
};

struct ReportRowTable {
  std::vector<std::string> rows = std::vector<std::string>(1);  // rows[0] is never used
  std::size_t row_count = 0;
  // The field widths of every row whose name or message count is too long
  // for its column, by the row's text; one entry per such row.
  std::unordered_map<std::string, std::vector<RowFieldWidths>> wide_rows;
};

// The row for one store triple.
std::string build_report_row(const StoreTriple& triple);

// The widths the row of `triple` gives its name and messages fields.
RowFieldWidths row_field_widths(const StoreTriple& triple);

// Appends the row of `triple` to the table as row row_count + 1. Throws
// RunStop (65) when the table would pass the limit of the tally tables.
void add_report_row(ReportRowTable& table, const StoreTriple& triple);

// The table of rows for `triples`, in their order.
ReportRowTable build_report_rows(const std::vector<StoreTriple>& triples);

// Sets the settings the report sorts with (rows 1 to the row count, key
// columns 1 to 25, ascending, automatic work size) and has the row sort put
// the rows in order. Returns the sort's result: 0 when sorted, non-zero when
// the sort failed, leaving the rows in whatever order it reached.
std::int16_t sort_report_rows(ReportRowTable& table, ToolkitSettings& settings);

// Splits `row` into its fields with the given widths. The caller guarantees
// that `row` was built with these widths.
RowFields split_report_row(std::string_view row, RowFieldWidths widths);

// The fields of every row of the table, in table order (rows 1 to the row
// count). Wide rows take the widths noted for them; rows of the same text
// are indistinguishable, so which of their notes each takes does not matter.
std::vector<RowFields> report_row_fields(const ReportRowTable& table);

}  // namespace quillbox
