#include "store/store_read_back.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_stop.h"
#include "store/store_file.h"

namespace quillbox {
namespace {

using namespace std::string_literals;

// The triples as "name|joins|messages;", or the stop that came instead.
std::string triples_read_back(const std::string& bytes) {
  std::string shown;
  try {
    StoreReadBack back;
    open_store_read_back(back, bytes);
    StoreTripleView t;
    while (next_store_triple(back, t)) {
      shown +=
          std::string(t.name) + "|" + std::string(t.joins) + "|" + std::string(t.messages) + ";";
    }
  } catch (const RunStop& stop) {
    return "stop " + std::to_string(stop.status) + ": " + stop.lines.front();
  }
  return shown;
}

std::string triples_by_reader(const std::string& bytes) {
  std::string shown;
  try {
    TextReader reader;
    open_reader_memory(reader, bytes, "QUILLBOX.DAT");
    skip_store_header(reader);
    StoreTriple t;
    while (read_store_triple_lines(reader, t))
      shown += t.name + "|" + t.joins + "|" + t.messages + ";";
  } catch (const RunStop& stop) {
    return "stop " + std::to_string(stop.status) + ": " + stop.lines.front();
  }
  return shown;
}

// Plain bytes are taken straight from the store; anything else must come out
// exactly as the text reader has it.
TEST(StoreReadBack, GivesWhatTheTextReaderGives) {
  const std::string header = "BBS\r\nMARCH 14, 1992\r\n";
  const std::string long_name(kMaxLineLength, 'N');
  const std::vector<std::string> cases = {
      header,
      header + "MAIN (1)\r\n         2\r\n        30\r\n",
      header + "\r\n \r\n \r\n" + "B\r\n-7\r\n 2147483647\r\n",
      // Not as this run writes a store:
      header + "MAIN (1)\r\n 2\r\n",       // a triple cut short
      header + "MAIN (1)\r\n 2\r\n 3",     // no line end at the end
      header + "MA\nIN\r\n 2\r\n 3\r\n",   // a lone LF inside a line
      header + "MAIN\n\r\n 2\r\n 3\r\n",   // ... and one before a CR
      header + "MAIN\r\r\n 2\r\n 3\r\n",   // a CR inside a line
      header + "MA\0IN\r\n 2\r\n 3\r\n"s,  // a NUL (the s keeps it)
      header +
          "MAIN\r\n 2\r\n 3\r\n\x1a"
          "X\r\n 1\r\n 1\r\n",                   // a Ctrl-Z ends the file
      header + long_name + "N\r\n 2\r\n 3\r\n",  // a line the reader cuts
      header + long_name + "\r\n 2\r\n 3\r\n",
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(triples_read_back(bytes), triples_by_reader(bytes))
        << ::testing::PrintToString(bytes);
  }
  EXPECT_EQ(triples_read_back(header + "A\r\n 1\r\n 2\r\n"), "A| 1| 2;") << "the counts as written";
}

}  // namespace
}  // namespace quillbox
