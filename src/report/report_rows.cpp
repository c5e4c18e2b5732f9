/*
 * Keeps the report's rows as byte ranges in one shared text and orders them through a separate
 * list of packed keys. Adding a row appends its bytes, its offsets and a key that carries the
 * row's number. Sorting rearranges the keys alone, so a row is reached by its place, through the
 * number in the key there, and its texts are then cut out by offset and sizes.
 */
#include "report/report_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "common/tally.h"
#include "common/text.h"

namespace quillbox {

void reserve_report_rows(ReportRowTable& table, std::size_t rows, std::size_t text_bytes) {
  // reserve() takes a total, so what the table already holds is added to the room asked for.
  table.text.reserve(table.text.size() + text_bytes);
  table.rows.reserve(table.rows.size() + rows);
  table.places.reserve(table.places.size() + rows);
}

void add_report_row(ReportRowTable& table, std::string_view name, std::string_view joins,
                    std::string_view messages) {
  check_table_room(table.row_count + 1, "QUILLBOX.DAT");
  messages = trim_blanks(messages);
  joins = trim_blanks(joins);
  const std::size_t at = table.text.size();
  // Checked before anything is appended, so a refused row leaves the table as it was and the casts
  // to 32 bits below lose nothing.
  if (at + name.size() + messages.size() + joins.size() >
      std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  // The sort key: the row's first 25 characters, which are the name's,
  // filled with blanks (the name field is at least 27 wide).
  unsigned char key[kSortKeyLength];
  std::memset(key, ' ', kSortKeyLength);
  // A longer name is cut to the key: names alike in their first 25 characters get equal key text.
  std::memcpy(key, name.data(), std::min(name.size(), kSortKeyLength));
  const std::size_t number = table.row_count + 1;
  table.places.push_back(pack_key(key, kSortKeyLength, static_cast<std::uint16_t>(number)));
  table.text.append(name);
  // Messages go before joins, the reverse of the parameters; the offsets in row_messages() and
  // row_joins() rely on it.
  table.text.append(messages);
  table.text.append(joins);
  ReportRow row;
  row.at = static_cast<std::uint32_t>(at);
  row.name_size = static_cast<std::uint32_t>(name.size());
  row.messages_size = static_cast<std::uint32_t>(messages.size());
  row.joins_size = static_cast<std::uint32_t>(joins.size());
  table.rows.push_back(row);
  table.row_count = number;
}

std::int16_t sort_report_rows(ReportRowTable& table, ToolkitSettings& settings) {
  settings.first_row = 1;
  settings.last_row = static_cast<std::int16_t>(table.row_count);
  settings.key_column = 1;
  settings.key_length = static_cast<std::int16_t>(kSortKeyLength);
  settings.compare_kind = 2;
  settings.descending = 0;
  settings.work_size = 0;
  // The places are the table the row sort would sort as texts: index 0 is
  // there and never used, and every row text holds the whole key window.
  return row_sort_packed(table.places, 0, settings);
}

const ReportRow& row_at_place(const ReportRowTable& table, std::size_t place) {
  // If the key sorted to place 1 carries number 3, this gives rows[3].
  return table.rows[packed_position(table.places[place])];
}

std::string_view row_name(const ReportRowTable& table, const ReportRow& row) {
  return std::string_view(table.text).substr(row.at, row.name_size);
}

std::string_view row_messages(const ReportRowTable& table, const ReportRow& row) {
  return std::string_view(table.text).substr(row.at + row.name_size, row.messages_size);
}

std::string_view row_joins(const ReportRowTable& table, const ReportRow& row) {
  // With `at` 100, a name of 5 bytes and messages of 2, the joins start at 107.
  return std::string_view(table.text)
      .substr(std::size_t{row.at} + row.name_size + row.messages_size, row.joins_size);
}

}  // namespace quillbox
