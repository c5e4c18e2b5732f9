/*
 * Turns a conference list of fixed 33-line records into tallies, taking one name line per record
 * and passing over the other lines.
 */
#include "store/cnames.h"

#include "common/run_stop.h"
#include "common/text.h"
#include "store/store_file.h"

namespace quillbox {

namespace {

constexpr long kCnamesRecordLines = 33;

}  // namespace

void read_cnames(TextReader& reader, const std::string& shown_name, StoredTallies& stored) {
  stored.entries.clear();
  std::string line;
  auto skip = [&](long count, long record_line) {
    for (long i = 0; i < count; ++i) read_record_line(reader, line, record_line, shown_name);
  };
  skip(kCnamesRecordLines, 1);
  long number = 0;
  while (!reader_at_end(reader)) {
    refuse_cut_lines(reader, shown_name);
    long record_line = reader.lines_read + 1;
    read_line(reader, line);
    ++number;
    if (!trim_blanks(line).empty()) {
      check_table_room(stored.entries.size() + 1, "CNAMES");
      ConferenceTally entry;
      entry.name = to_capitals(line) + " (" + std::to_string(number) + ")";
      if (!fits_store_line(entry.name)) {
        throw RunStop{kExitDataError,
                      {"The conference name at line " + std::to_string(record_line) + " of (" +
                       shown_name + ") is too long to be stored."}};
      }
      stored.entries.push_back(std::move(entry));
    }
    skip(kCnamesRecordLines - 1, record_line);
  }
  refuse_failed_read(reader);
  // The check inside the loop runs before a record is read, so a line cut in the last record is
  // seen only here.
  refuse_cut_lines(reader, shown_name);
}

}  // namespace quillbox
