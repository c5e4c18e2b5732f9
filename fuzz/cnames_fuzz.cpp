// Reading a CNAMES file against a plain model: 33-line records, the first
// skipped, the first line of every later one a conference name unless it is
// blank, numbered by its record. The whole input is the file.
//
// Properties: the tallies are the model's, in order, at zero; a file that ends
// inside a record stops with "Input past end of file" (65), and a name too long
// for a store line stops with 65, at the record where the model meets it; a
// line longer than a text line holds stops with 65; every tally name reads back
// from a store line unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "common/tallies.h"
#include "fuzz_check.h"
#include "line_model.h"
#include "platform/text_reader.h"
#include "store/cnames.h"
#include "store/store_file.h"

namespace {

constexpr std::size_t kRecordLines = 33;

enum Outcome { kRead, kPastEnd, kTooLong };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = quillbox::fuzz::reader_lines(bytes, "CNAMES");
  // A line longer than a text line holds is refused, whatever else the file holds.
  const bool cut = quillbox::fuzz::long_lines(quillbox::fuzz::logical_lines(bytes)) != 0;

  // The model.
  std::vector<std::string> names;
  Outcome outcome = kRead;
  if (lines.size() < kRecordLines) {
    outcome = kPastEnd;
  } else {
    std::size_t number = 0;
    for (std::size_t at = kRecordLines; at < lines.size(); at += kRecordLines) {
      ++number;
      const std::string& line = lines[at];
      if (line.find_first_not_of(' ') != std::string::npos) {
        std::string name;
        for (char c : line) name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
        name += " (" + std::to_string(number) + ")";
        if (!quillbox::fuzz::reads_back(name)) {
          outcome = kTooLong;
          break;
        }
        names.push_back(name);
      }
      if (at + kRecordLines > lines.size()) {
        outcome = kPastEnd;
        break;
      }
    }
  }

  quillbox::StoredTallies stored;
  stored.entries.push_back({"LEFT OVER", 1, 1});  // emptied first
  Outcome got = kRead;
  try {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, bytes, "CNAMES");
    quillbox::read_cnames(reader, "CNAMES", stored);
  } catch (const quillbox::RunStop& stop) {
    FUZZ_CHECK(stop.status == quillbox::kExitDataError);
    got = stop.lines.at(0) == "Input past end of file" ? kPastEnd : kTooLong;
  }
  if (cut) {
    FUZZ_CHECK(got != kRead);
    return 0;
  }
  FUZZ_CHECK(got == outcome);
  if (outcome != kRead) return 0;

  FUZZ_CHECK(stored.entries.size() == names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    FUZZ_CHECK(stored.entries[i].name == names[i]);
    FUZZ_CHECK(stored.entries[i].joins == 0);
    FUZZ_CHECK(stored.entries[i].messages == 0);
    FUZZ_CHECK(quillbox::fits_store_line(names[i]));
  }
  return 0;
}
