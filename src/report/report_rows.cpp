#include "report/report_rows.h"

#include <algorithm>

#include "scan/tallies.h"
#include "toolkit/row_sort.h"
#include "toolkit/text.h"

namespace quillbox {
namespace {

// Blanks that fill `length` characters up to `width`; none when it is wider.
std::string fill(std::size_t length, std::size_t width) {
  return std::string(length < width ? width - length : 0, ' ');
}

}  // namespace

std::string build_report_row(const StoreTriple& triple) {
  std::string_view messages = trim_blanks(triple.messages);
  std::string_view joins = trim_blanks(triple.joins);
  RowFieldWidths widths = row_field_widths(triple);
  std::string row;
  row.reserve(widths.name + kMessageMarker.size() + widths.messages + kJoinMarker.size() +
              joins.size());
  row += triple.name;
  row += fill(triple.name.size(), kNameFieldWidth);
  row += kMessageMarker;
  row += messages;
  row += fill(messages.size(), kMessageFieldWidth);
  row += kJoinMarker;
  row += joins;
  return row;
}

RowFieldWidths row_field_widths(const StoreTriple& triple) {
  return RowFieldWidths{std::max(triple.name.size(), kNameFieldWidth),
                        std::max(trim_blanks(triple.messages).size(), kMessageFieldWidth)};
}

void add_report_row(ReportRowTable& table, const StoreTriple& triple) {
  check_table_room(table.row_count + 1, "QUILLBOX.DAT");
  std::string row = build_report_row(triple);
  RowFieldWidths widths = row_field_widths(triple);
  if (widths.name != kNameFieldWidth || widths.messages != kMessageFieldWidth) {
    table.wide_rows[row].push_back(widths);
  }
  table.rows.push_back(std::move(row));
  ++table.row_count;
}

ReportRowTable build_report_rows(const std::vector<StoreTriple>& triples) {
  ReportRowTable table;
  table.rows.reserve(triples.size() + 1);
  for (const StoreTriple& triple : triples) add_report_row(table, triple);
  return table;
}

std::int16_t sort_report_rows(ReportRowTable& table, ToolkitSettings& settings) {
  settings.first_row = 1;
  settings.last_row = static_cast<std::int16_t>(table.row_count);
  settings.key_column = 1;
  settings.key_length = static_cast<std::int16_t>(kSortKeyLength);
  settings.compare_kind = 2;
  settings.descending = 0;
  settings.work_size = 0;
  return row_sort(table.rows, 0, settings);
}

RowFields split_report_row(std::string_view row, RowFieldWidths widths) {
  std::size_t messages_at = widths.name + kMessageMarker.size();
  std::size_t joins_at = messages_at + widths.messages + kJoinMarker.size();
  return RowFields{row.substr(0, widths.name), row.substr(messages_at, widths.messages),
                   row.substr(joins_at)};
}

std::vector<RowFields> report_row_fields(const ReportRowTable& table) {
  std::vector<RowFields> fields;
  fields.reserve(table.row_count);
  // Notes of wide rows already handed out, per row text.
  std::unordered_map<std::string_view, std::size_t> taken;
  for (std::size_t i = 1; i <= table.row_count; ++i) {
    const std::string& row = table.rows[i];
    RowFieldWidths widths;
    if (!table.wide_rows.empty()) {
      auto wide = table.wide_rows.find(row);
      if (wide != table.wide_rows.end()) {
        std::size_t& next = taken[wide->first];
        if (next < wide->second.size()) widths = wide->second[next++];
      }
    }
    fields.push_back(split_report_row(row, widths));
  }
  return fields;
}

}  // namespace quillbox
