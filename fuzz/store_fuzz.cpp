// The store file read, merged, written and read again. The input is a
// QUILLBOX.DAT and, after the first 0xFF byte, a callers log.
//
// Properties: a store either reads or stops (65) with "Input past end of file",
// exactly when its lines do not make two header lines and whole triples, or
// because a line is longer than a store line can be; a store that reads is
// merged with the log's tallies and written; the write is refused (65) exactly
// when a line would not read back unchanged, and otherwise reads back to the
// same BBS name, start date and totals (the merge done by hand), through both
// readers; writing what was read, with nothing counted, gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "common/tallies.h"
#include "fuzz_check.h"
#include "line_model.h"
#include "platform/text_reader.h"
#include "scan/scanner.h"
#include "store/store_file.h"
#include "support/store_read.h"

namespace {

using quillbox::ConferenceTally;

std::int32_t clamp_sum(std::int32_t a, std::int32_t b) {
  std::int64_t sum = std::int64_t{a} + b;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(sum);
}

// The merge as a plain pass over the tables.
std::vector<ConferenceTally> merged_by_hand(const quillbox::LogTallies& log,
                                            std::vector<ConferenceTally> stored) {
  std::vector<ConferenceTally> out;
  for (const ConferenceTally& l : log.entries) {
    ConferenceTally t = l;
    for (ConferenceTally& s : stored) {
      if (s.name == l.name) {
        t.joins = clamp_sum(s.joins, l.joins);
        t.messages = clamp_sum(s.messages, l.messages);
        s.name.clear();
        break;
      }
    }
    out.push_back(t);
  }
  for (const ConferenceTally& s : stored) {
    if (!s.name.empty()) out.push_back(s);
  }
  return out;
}

std::string trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = quillbox::fuzz::split_input(
      std::string(reinterpret_cast<const char*>(data), size), '\xff', 2);
  const std::string& store = parts[0];
  const std::string& log = parts[1];

  std::vector<std::string> lines = quillbox::fuzz::reader_lines(store, "QUILLBOX.DAT");
  // A line longer than a store line is refused, whatever else the file holds.
  const bool cut = quillbox::fuzz::long_lines(quillbox::fuzz::logical_lines(store)) != 0;
  const bool whole = !cut && lines.size() >= 2 && (lines.size() - 2) % 3 == 0;

  std::string bbs_name;
  std::string start_date;
  quillbox::StoredTallies stored;
  try {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, store, "QUILLBOX.DAT");
    quillbox::read_store(reader, bbs_name, start_date, stored);
  } catch (const quillbox::RunStop& stop) {
    FUZZ_CHECK(!whole);
    FUZZ_CHECK(stop.status == quillbox::kExitDataError);
    const std::string& said = stop.lines.at(0);
    FUZZ_CHECK(said == "Input past end of file" ||
               (cut && said.rfind("(QUILLBOX.DAT) holds a line longer than 32767", 0) == 0));
    return 0;
  }
  FUZZ_CHECK(whole);
  FUZZ_CHECK(bbs_name == lines[0]);
  FUZZ_CHECK(start_date == lines[1]);
  FUZZ_CHECK(stored.entries.size() == (lines.size() - 2) / 3);
  for (std::size_t i = 0; i < stored.entries.size(); ++i) {
    const ConferenceTally& t = stored.entries[i];
    FUZZ_CHECK(t.name == lines[2 + 3 * i]);
    FUZZ_CHECK(t.joins == quillbox::count_value(lines[3 + 3 * i]));
    FUZZ_CHECK(t.messages == quillbox::count_value(lines[4 + 3 * i]));
    // A count's own text gives the count again.
    FUZZ_CHECK(quillbox::count_value(quillbox::count_text(t.joins)) == t.joins);
  }

  quillbox::LogTallies log_tallies;
  {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, log, "LOG");
    quillbox::scan_reader(reader, log_tallies);
  }
  std::vector<ConferenceTally> expected = merged_by_hand(log_tallies, stored.entries);
  using quillbox::fuzz::reads_back;
  bool writable = reads_back(bbs_name) && reads_back(start_date);
  for (const ConferenceTally& t : expected) writable = writable && reads_back(t.name);

  std::string content;
  try {
    content = quillbox::store_content(bbs_name, start_date, log_tallies, stored);
  } catch (const quillbox::RunStop& stop) {
    FUZZ_CHECK(!writable);
    FUZZ_CHECK(stop.status == quillbox::kExitDataError);
    return 0;
  }
  FUZZ_CHECK(writable);

  // Read back as step 2 of the next run reads it.
  std::string bbs_back;
  std::string date_back;
  quillbox::StoredTallies back;
  {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, content, "QUILLBOX.DAT");
    quillbox::read_store(reader, bbs_back, date_back, back);
  }
  FUZZ_CHECK(bbs_back == bbs_name);
  FUZZ_CHECK(date_back == start_date);
  FUZZ_CHECK(back.entries.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(back.entries[i].name == expected[i].name);
    FUZZ_CHECK(back.entries[i].joins == expected[i].joins);
    FUZZ_CHECK(back.entries[i].messages == expected[i].messages);
  }

  // Read back as the report reads it.
  std::vector<quillbox::StoreTriple> triples;
  {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, content, "QUILLBOX.DAT");
    quillbox::testing::read_store_back(reader, triples);
  }
  FUZZ_CHECK(triples.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(triples[i].name == expected[i].name);
    FUZZ_CHECK(triples[i].joins == trimmed(quillbox::count_text(expected[i].joins)));
    FUZZ_CHECK(triples[i].messages == trimmed(quillbox::count_text(expected[i].messages)));
  }

  // A run that counts nothing writes the same bytes again.
  FUZZ_CHECK(quillbox::store_content(bbs_back, date_back, quillbox::LogTallies{}, back) == content);
  return 0;
}
