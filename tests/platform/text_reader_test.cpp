#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/harness.h"

namespace quillbox {
namespace {

std::vector<std::string> lines_of(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "TEST");
  std::vector<std::string> lines;
  std::string line;
  while (!reader_at_end(reader)) {
    EXPECT_TRUE(read_line(reader, line));
    lines.push_back(line);
  }
  EXPECT_FALSE(read_line(reader, line)) << "reading at the end must fail";
  return lines;
}

struct ReaderCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(TextReader, LineRules) {
  const std::vector<ReaderCase> cases = {
      {"CR ends a line", "A\rB\r", {"A", "B"}},
      {"CR LF ends a line", "A\r\nB\r\n", {"A", "B"}},
      {"empty lines", "\r\n\r\nX", {"", "", "X"}},
      {"lone LF is a character", "A\nB\nC", {"A\nB\nC"}},
      {"CR after a lone LF is a character", "A\n\rB\r\n", {"A\n\rB"}},
      {"CR after the line-end LF ends an empty line", "A\r\n\rB", {"A", "", "B"}},
      {"NUL bytes are dropped", std::string("A\0B\r\n\0", 7), {"AB"}},
      {"NUL between CR and LF", std::string("A\r\0\nB", 5), {"A", "B"}},
      {"Ctrl-Z ends the file",
       "A\r\nB\x1a"
       "C\r\nD",
       {"A", "B"}},
      {"Ctrl-Z first",
       "\x1a"
       "A\r\n",
       {}},
      {"empty file", "", {}},
      {"last line needs no end", "A\r\nB", {"A", "B"}},
      {"a trailing CR LF gives no extra line", "A\r\n", {"A"}},
      {"LF LF CR keeps both", "A\n\n\rB\r", {"A\n\n\rB"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines_of(c.bytes), c.lines) << c.what;
  }
}

TEST(TextReader, LongLinesComeInPieces) {
  std::string long_line(kMaxLineLength * 2 + 5, 'x');
  auto lines = lines_of(long_line + "\r\nEND\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), kMaxLineLength);
  EXPECT_EQ(lines[1].size(), kMaxLineLength);
  EXPECT_EQ(lines[2], "xxxxx");
  EXPECT_EQ(lines[3], "END");
}

TEST(TextReader, LinesReadInPiecesAreCounted) {
  const std::string k(kMaxLineLength, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    long cut;
  };
  const Case cases[] = {
      {"the longest line, CR LF", k + "\r\nA", 0},
      {"the longest line at the end", k, 0},
      {"the longest line before Ctrl-Z",
       k + "\x1a"
           "more",
       0},
      {"the longest line, NUL, CR", k + std::string("\0\r", 2), 0},
      {"one character more", k + "y\r\n", 1},
      {"a CR after a lone LF goes on", k.substr(1) + "\n\r", 1},
      {"three pieces are one line", k + k + "y", 1},
      {"two long lines", k + "y\r" + k + "z", 2},
      {"two pieces exactly, then a long line", k + k + "\r" + k + "z", 2},
  };
  for (const Case& c : cases) {
    TextReader reader;
    open_reader_memory(reader, c.bytes, "TEST");
    std::string line;
    while (!reader_at_end(reader)) read_line(reader, line);
    EXPECT_EQ(reader.cut_lines, c.cut) << c.what;
  }
}

TEST(TextReader, ReadsFilesAcrossBlockBoundaries) {
  // Lines that straddle the reader's 64 KiB blocks, with CR LF split across.
  testing::TempDir dir;
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; bytes.size() < 300000; ++i) {
    std::string line(static_cast<std::size_t>(i % 977), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    bytes += line + "\r\n";
  }
  dir.write("LOG", bytes);
  TextReader reader;
  ASSERT_TRUE(open_reader(reader, dir.file("LOG"), "LOG").ok());
  std::vector<std::string> got;
  std::string line;
  while (!reader_at_end(reader)) {
    ASSERT_TRUE(read_line(reader, line));
    got.push_back(line);
  }
  close_reader(reader);
  EXPECT_EQ(got, expected);
}

TEST(TextReader, OpenFailsForMissingFilesAndDirectoriesSayingWhy) {
  testing::TempDir dir;
  struct Case {
    std::string path;
    int error;
  };
  for (const Case& c : {Case{dir.file("NOPE"), ENOENT}, Case{dir.path, EISDIR},
                        Case{std::string("LOG\0X", 5), ENOENT}}) {
    TextReader reader;
    const Status status = open_reader(reader, c.path, "LOG");
    EXPECT_EQ(status.code, StatusCode::kOpen) << c.path;
    EXPECT_EQ(status.error, c.error) << c.path;
    EXPECT_EQ(status.path, c.path);
    EXPECT_EQ(reader.file.fd, -1);
  }
}

// A failed read ends the lines as the end of the file would, and the reader
// keeps what failed, so that the caller does not take it for the end.
TEST(TextReader, AFailedReadIsAnEndThatTheStatusTellsApart) {
  TextReader reader;
  ASSERT_TRUE(open_reader(reader, testing::kUnreadableFile, "LOG").ok())
      << "needs Linux with /proc mounted";
  EXPECT_TRUE(reader.status.ok());
  EXPECT_TRUE(reader_at_end(reader));
  std::string line = "old";
  EXPECT_FALSE(read_line(reader, line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(reader.status.code, StatusCode::kRead);
  EXPECT_EQ(reader.status.error, EIO);
  EXPECT_EQ(reader.status.path, testing::kUnreadableFile);

  TextReader at_the_end;
  open_reader_memory(at_the_end, "ONE\r\n", "LOG");
  ASSERT_TRUE(read_line(at_the_end, line));
  EXPECT_TRUE(reader_at_end(at_the_end));
  EXPECT_TRUE(at_the_end.status.ok());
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
  ASSERT_TRUE(open_reader(reader, dir.file("F"), "F").ok());
  std::vector<std::string> lines;
  std::string line;
  while (!reader_at_end(reader)) {
    read_line(reader, line);
    lines.push_back(line);
  }
  close_reader(reader);
  EXPECT_EQ(lines, (std::vector<std::string>{a, b, "C"}));
}

// A reader closes its file when it goes; a moved reader reads on where the
// first stopped.
TEST(TextReader, ClosesItsFileWhenItGoesAndMovesWithItsPlace) {
  testing::TempDir dir;
  dir.write("LOG", "ONE\r\nTWO\r\n");
  int fd = -1;
  {
    TextReader first;
    ASSERT_TRUE(open_reader(first, dir.file("LOG"), "LOG").ok());
    fd = first.file.fd;
    std::string line;
    ASSERT_TRUE(read_line(first, line));
    TextReader moved = std::move(first);
    EXPECT_EQ(first.file.fd, -1);
    ASSERT_TRUE(read_line(moved, line));
    EXPECT_EQ(line, "TWO");
    EXPECT_TRUE(testing::descriptor_is_open(fd)) << "the move closed the file";
  }
  EXPECT_FALSE(testing::descriptor_is_open(fd)) << "the file outlived its reader";
}

}  // namespace
}  // namespace quillbox
