#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace quillbox {
namespace {

std::vector<std::string> lines_of(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "test");
  std::vector<std::string> lines;
  std::string line;
  while (!reader_at_end(reader)) {
    read_line(reader, line);
    lines.push_back(line);
  }
  return lines;
}

TEST(TextReader, LongestLineKeepsItsLineEnd) {
  const std::string full(kMaxLineLength, 'A');
  EXPECT_EQ(lines_of(full + "\r\nB\r\n"), (std::vector<std::string>{full, "B"}));
  EXPECT_EQ(lines_of(full + "\r\n"), (std::vector<std::string>{full}));
  EXPECT_EQ(lines_of(full + "\r\n\r\n"), (std::vector<std::string>{full, ""}));
  // Longer lines still come in pieces, and a piece may end at a lone LF
  // whose CR after it is part of the line.
  EXPECT_EQ(lines_of(full + "BC\r\n"), (std::vector<std::string>{full, "BC"}));
  const std::string lf_end = std::string(kMaxLineLength - 1, 'A') + "\n";
  EXPECT_EQ(lines_of(lf_end + "\rX\r\n"), (std::vector<std::string>{lf_end, "\rX"}));
}

TEST(TextReader, LongestLineEndingAtTheEndOfAReadBlock) {
  // The second line's last character is the last byte of the first block
  // read from the file; its CR LF comes with the next block.
  const std::string a(kMaxLineLength, 'A');
  const std::string b(kMaxLineLength, 'B');
  testing::TempDir dir;
  dir.write("F", a + "\r\n" + b + "\r\nC\r\n");
  TextReader reader;
  ASSERT_TRUE(open_reader(reader, dir.file("F"), "F"));
  std::vector<std::string> lines;
  std::string line;
  while (!reader_at_end(reader)) {
    read_line(reader, line);
    lines.push_back(line);
  }
  close_reader(reader);
  EXPECT_EQ(lines, (std::vector<std::string>{a, b, "C"}));
}

}  // namespace
}  // namespace quillbox
