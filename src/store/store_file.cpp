#include "store/store_file.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "common/line_end_words.h"
#include "common/run_stop.h"
#include "common/text.h"

namespace quillbox {

const char kStoreFileName[] = "QUILLBOX.DAT";

void read_record_line(TextReader& reader, std::string& line, long record_line,
                      const std::string& file_name) {
  // A false result can mean a failed read as well as the end of the file. The failure is thrown
  // first, or the file would be blamed for being too short.
  if (!read_line(reader, line)) {
    refuse_failed_read(reader);
    throw with_line_end_hint(input_past_end(file_name, record_line), reader.file.fd, file_name);
  }
}

void refuse_cut_lines(const TextReader& reader, const std::string& file_name) {
  if (reader.cut_lines != 0) {
    throw with_line_end_hint(line_too_long(file_name), reader.file.fd, file_name);
  }
}

void refuse_failed_read(const TextReader& reader) {
  if (!reader.status.ok()) throw cannot_read(reader.shown_name, reader.status.error);
}

namespace {

[[noreturn]] void refuse_line(std::size_t line_number) {
  throw RunStop{kExitDataError,
                {"Line " + std::to_string(line_number) +
                 " of the new QUILLBOX.DAT could not be read back unchanged, so it is not "
                 "written."}};
}

void append_line(std::string& out, std::string_view line, std::size_t line_number) {
  if (!fits_store_line(line)) refuse_line(line_number);
  out.append(line);
  out.append("\r\n");
}

// The longest count line: a blank or "-" and ten digits.
constexpr std::size_t kMaxCountText = 11;

// Appends a count line. Its blank or "-" and digits always read back.
void append_count_line(std::string& out, std::int32_t count) {
  // Filled from the back, as the digits come out lowest first. The lowest count, -2147483648,
  // takes 11 characters, and with CR LF fills all 13.
  char text[kMaxCountText + 2];
  char* end = text + sizeof text;
  char* at = end;
  *--at = '\n';
  *--at = '\r';
  // The magnitude as an unsigned number, so that the lowest count has one.
  std::uint32_t magnitude =
      count < 0 ? 0u - static_cast<std::uint32_t>(count) : static_cast<std::uint32_t>(count);
  // The body runs at least once, so that zero gives " 0" and not a lone blank.
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--at = count < 0 ? '-' : ' ';
  out.append(at, static_cast<std::size_t>(end - at));
}

void append_triple(std::string& out, std::size_t& lines, std::string_view name, std::int32_t joins,
                   std::int32_t messages) {
  append_line(out, name, ++lines);
  append_count_line(out, joins);
  append_count_line(out, messages);
  lines += 2;
}

// For each log tally, the number + 1 of the first stored tally of its name
// (0: none), found through the log tallies' own index, so that the merge
// needs no table of names of its own. Stored names come from the text
// reader, which drops NULs; one that holds a NUL anyway cannot be a log
// name (storable_name()) and is not looked up, and neither is an empty one.
std::vector<std::uint32_t> first_stored_of(const LogTallies& log, const StoredTallies& stored) {
  std::vector<std::uint32_t> first(log.entries.size(), 0);
  if (log.entries.empty()) return first;
  for (std::size_t j = 0; j < stored.entries.size(); ++j) {
    const std::string& name = stored.entries[j].name;
    if (name.empty() || name.find('\0') != std::string::npos) continue;
    const std::size_t k = log.index.find(name);
    if (k != NameIndex::kAbsent && first[k] == 0) first[k] = static_cast<std::uint32_t>(j + 1);
  }
  return first;
}

}  // namespace

std::string count_text(std::int32_t count) {
  std::string line;
  append_count_line(line, count);
  // Takes the CR LF off again.
  line.resize(line.size() - 2);
  return line;
}

std::int32_t count_value(std::string_view line) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;  // beyond every 32-bit count
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto digit = [&](std::size_t at) { return at < n && line[at] >= '0' && line[at] <= '9'; };
  while (i < n && line[i] == ' ') ++i;
  bool negative = false;
  if (i < n && line[i] == '-') {
    negative = true;
    ++i;
  }
  bool any_digit = false;
  std::int64_t magnitude = 0;
  while (digit(i)) {
    any_digit = true;
    // Past kLimit the magnitude stops growing, so it cannot overflow 64 bits however many digits
    // follow. The digits are still stepped over, so that a fraction behind them is found.
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (line[i] - '0');
    ++i;
  }
  if (i < n && line[i] == '.') {
    ++i;
    int first = -1;           // the first digit of the fraction
    bool rest_above = false;  // a digit other than 0 after it
    while (digit(i)) {
      any_digit = true;
      int d = line[i] - '0';
      if (first < 0) {
        first = d;
      } else if (d != 0) {
        rest_above = true;
      }
      ++i;
    }
    // Halves go to the even neighbour: "2.5" gives 2, "3.5" gives 4, and "2.51" gives 3 because of
    // the digit after the 5. The sign is applied later, so "-2.5" gives -2.
    bool above_half = first > 5 || (first == 5 && rest_above);
    bool exactly_half = first == 5 && !rest_above;
    if (above_half || (exactly_half && magnitude % 2 != 0)) ++magnitude;
  }
  // An empty line, a lone "-" or a word counts as 0. Characters behind a number are ignored, so
  // "12x" gives 12.
  if (!any_digit) return 0;
  if (negative) {
    // A magnitude of exactly 2147483648 is the lowest count itself here, while without the minus
    // sign it is cut to 2147483647.
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                               : static_cast<std::int32_t>(-magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                             : static_cast<std::int32_t>(magnitude);
}

// The tallies are added behind those `stored` already holds; nothing is emptied first.
void read_store(TextReader& reader, std::string& bbs_name, std::string& start_date,
                StoredTallies& stored) {
  read_record_line(reader, bbs_name, 1, kStoreFileName);
  read_record_line(reader, start_date, 1, kStoreFileName);
  std::string line;
  while (!reader_at_end(reader)) {
    refuse_cut_lines(reader, kStoreFileName);
    // Taken before the three reads, so that an end of file within the triple is reported with the
    // line where the triple began.
    long record_line = reader.lines_read + 1;
    check_table_room(stored.entries.size() + 1, kStoreFileName);
    ConferenceTally entry;
    read_record_line(reader, entry.name, record_line, kStoreFileName);
    read_record_line(reader, line, record_line, kStoreFileName);
    entry.joins = count_value(line);
    read_record_line(reader, line, record_line, kStoreFileName);
    entry.messages = count_value(line);
    stored.entries.push_back(std::move(entry));
  }
  // The end of the loop may be a failed read, and the last triple's lines have not yet been
  // checked for cuts.
  refuse_failed_read(reader);
  refuse_cut_lines(reader, kStoreFileName);
}

std::string store_content(const std::string& bbs_name, const std::string& start_date,
                          const LogTallies& log, StoredTallies& stored) {
  // Room for every line at once: each name and its line end, and two count
  // lines of at most kMaxCountText characters. Room never filled costs no
  // memory.
  std::size_t room = bbs_name.size() + start_date.size() + 4;
  for (const ConferenceTally& entry : log.entries)
    room += entry.name.size() + 2 * kMaxCountText + 6;
  for (const ConferenceTally& entry : stored.entries) {
    room += entry.name.size() + 2 * kMaxCountText + 6;
  }
  std::string out;
  out.reserve(room);

  std::size_t triples = log.entries.size();
  std::size_t lines = 0;
  append_line(out, bbs_name, ++lines);
  append_line(out, start_date, ++lines);
  const std::vector<std::uint32_t> first_stored = first_stored_of(log, stored);
  for (std::size_t k = 0; k < log.entries.size(); ++k) {
    const ConferenceTally& entry = log.entries[k];
    if (first_stored[k] == 0) {
      append_triple(out, lines, entry.name, entry.joins, entry.messages);
      continue;
    }
    ConferenceTally& total = stored.entries[first_stored[k] - 1];
    append_triple(out, lines, entry.name, saturating_add(total.joins, entry.joins),
                  saturating_add(total.messages, entry.messages));
    total.name.clear();
  }
  for (const ConferenceTally& entry : stored.entries) {
    if (entry.name.empty()) continue;
    check_table_room(++triples, "the new QUILLBOX.DAT");
    append_triple(out, lines, entry.name, entry.joins, entry.messages);
  }
  return out;
}

void skip_store_header(TextReader& reader) {
  std::string line;
  read_record_line(reader, line, 1, kStoreFileName);
  read_record_line(reader, line, 1, kStoreFileName);
}

// The reader must stand at the start of a triple, so skip_store_header() comes first; otherwise
// the BBS name would be taken for a conference. False means the file ended between triples; an end
// inside one throws.
bool read_store_triple_lines(TextReader& reader, StoreTriple& lines) {
  if (reader_at_end(reader)) {
    refuse_failed_read(reader);
    return false;
  }
  long record_line = reader.lines_read + 1;
  read_record_line(reader, lines.name, record_line, kStoreFileName);
  read_record_line(reader, lines.joins, record_line, kStoreFileName);
  read_record_line(reader, lines.messages, record_line, kStoreFileName);
  return true;
}

}  // namespace quillbox
