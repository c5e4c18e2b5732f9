#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"

namespace quillbox {
namespace {

// Checks that the two calls agree as it collects: while reader_at_end says false, read_line must
// deliver a line, and once it says true, read_line must refuse.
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
  // Cases with NUL bytes pass a length, because a plain literal would stop at the first NUL; the 7
  // also takes in the literal's own terminator, so two NULs follow the last CR LF and still make
  // no line. The Ctrl-Z literals are closed before C and A, which a hex escape would otherwise
  // swallow as digits.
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
  // Two full pieces and a rest of five characters; the CR LF belongs to the rest, so END is the
  // fourth entry.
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
    // Counts lines that had to be split, not the pieces: k + k + "y" comes in three pieces but
    // adds 1.
    long cut;
  };
  // A line of exactly kMaxLineLength is not cut if what follows ends it, even with a dropped NUL
  // in between. In the lone LF case, the LF fills the last place and the CR after it is one more
  // character, so the line is cut.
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

// What a reader gave: its lines, the lines it cut, what it met.
struct Read {
  std::vector<std::string> lines;
  long cut = 0;
  LineEndsMet met;
  bool operator==(const Read& o) const {
    return lines == o.lines && cut == o.cut && met.stray_lf == o.met.stray_lf &&
           met.ctrl_z == o.met.ctrl_z;
  }
};

Read read_whole(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "TEST");
  Read got;
  got.lines = lines_of(bytes);
  std::string line;
  while (!reader_at_end(reader)) read_line(reader, line);
  got.cut = reader.cut_lines;
  got.met = reader.met;
  return got;
}

// The bytes fed in the pieces that end at `cuts` (ascending, the last one
// the size), the fed stream starting at offset 0.
Read read_fed(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  TextReader reader;
  open_reader_blocks(reader, "TEST", 0, false);
  Read got;
  std::size_t from = 0;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    reader_feed(reader, bytes.data() + from, cuts[k] - from, k + 1 == cuts.size());
    from = cuts[k];
    for (;;) {
      const ReadStep step = reader_next(reader);
      if (step == ReadStep::kLine) got.lines.push_back(reader.line);
      if (step == ReadStep::kMore) break;
      if (step == ReadStep::kEnd) {
        EXPECT_EQ(reader_next(reader), ReadStep::kEnd) << "the end stays the end";
        got.cut = reader.cut_lines;
        got.met = reader.met;
        return got;
      }
    }
  }
  ADD_FAILURE() << "no end after the last bytes";
  return got;
}

std::string shown(const Read& r) {
  std::string text = "cut " + std::to_string(r.cut) + ", LF " + std::to_string(r.met.stray_lf) +
                     ", Ctrl-Z " + std::to_string(r.met.ctrl_z) + ":";
  for (const std::string& line : r.lines) text += " [" + std::to_string(line.size()) + "]";
  return text;
}

// Fed in two pieces cut at any byte near the places that need a decision,
// or a byte at a time, the reader gives what it gives the whole bytes.
TEST(TextReader, FedBlocksReadAsTheWholeBytes) {
  const std::string k(kMaxLineLength, 'x');
  const std::string nuls(40, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t around;  // the cuts tried: every byte within 40 of this
  };
  const Case cases[] = {
      {"CR | LF", "AB\r\nCD\r\n\r\nE", 3},
      {"a CR line end, NULs, then its LF", "A\r" + nuls + "\nB\r\n", 2},
      {"inside a NUL run in a line", "A" + nuls + "B\r\nC", 20},
      {"a NUL run before the first line", nuls + "AB\r\n", 20},
      {"a lone LF and a CR after it", "A\r\nB\n\rC\nD\r\n", 5},
      {"a lone LF first", "\nA\r\n", 0},
      {"Ctrl-Z inside a line",
       "AB\r\nC\x1a"
       "D\r\n",
       5},
      {"Ctrl-Z after NULs", "AB\r\n" + nuls + "\x1a\n", 30},
      {"the longest line and its CR LF", k + "\r\nB\r\n", kMaxLineLength},
      {"a line one over the limit", k + "y\r\nB", kMaxLineLength},
      {"the limit reached at a lone LF", k.substr(1) + "\n\rB\r\n", kMaxLineLength},
      {"the limit reached, NULs, CR", k + nuls + "\r\nB", kMaxLineLength + 20},
  };
  for (const Case& c : cases) {
    const Read want = read_whole(c.bytes);
    const std::size_t lo = c.around > 40 ? c.around - 40 : 0;
    const std::size_t hi = std::min(c.bytes.size(), c.around + 40);
    for (std::size_t cut = lo; cut <= hi; ++cut) {
      const Read got = read_fed(c.bytes, {cut, c.bytes.size()});
      ASSERT_TRUE(got == want) << c.what << ", cut at " << cut << "\nwant " << shown(want)
                               << "\ngot  " << shown(got);
    }
    if (c.bytes.size() < 1000) {
      std::vector<std::size_t> each;
      for (std::size_t i = 1; i <= c.bytes.size(); ++i) each.push_back(i);
      EXPECT_TRUE(read_fed(c.bytes, each) == want) << c.what << ", a byte at a time";
    }
  }
}

// The reader notes the first LF that is a character of a line and the
// Ctrl-Z at their offsets in the bytes read, from where the bytes start.
TEST(TextReader, NotesTheFirstStrayLfAndTheCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t stray_lf, ctrl_z;
  };
  const Case cases[] = {
      {"CR LF lines", "A\r\nB\r\n", -1, -1},
      {"a lone LF among them", "A\r\nB\nC\nD\r\n", 4, -1},
      {"a NUL between CR and LF pairs them", std::string("A\r\0\nB\n", 6), 5, -1},
      {"an LF after a CR that is a character", "A\n\rB", 1, -1},
      {"nothing after the Ctrl-Z", "A\r\n\x1a\nB", -1, 3},
      {"an LF before the Ctrl-Z", "A\nB\x1a", 1, 3},
      {"an LF at a word's end", "ABCDEFG\nHIJKLMNOP\r\n", 7, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_whole(c.bytes).met.stray_lf, c.stray_lf) << c.what;
    EXPECT_EQ(read_whole(c.bytes).met.ctrl_z, c.ctrl_z) << c.what;
    TextReader fed;
    open_reader_blocks(fed, "TEST", 1000, false);
    reader_feed(fed, c.bytes.data(), c.bytes.size(), true);
    while (reader_next(fed) == ReadStep::kLine) {
    }
    EXPECT_EQ(fed.met.stray_lf, c.stray_lf < 0 ? -1 : 1000 + c.stray_lf) << c.what;
    EXPECT_EQ(fed.met.ctrl_z, c.ctrl_z < 0 ? -1 : 1000 + c.ctrl_z) << c.what;
  }
  // Bytes that start directly after a CR line end: an LF first belongs to it.
  TextReader after_cr;
  open_reader_blocks(after_cr, "TEST", 0, true);
  reader_feed(after_cr, "\nA\r\n", 4, true);
  ASSERT_EQ(reader_next(after_cr), ReadStep::kLine);
  EXPECT_EQ(after_cr.line, "A");
  EXPECT_EQ(after_cr.met.stray_lf, -1);
}

TEST(TextReader, ReadsFilesAcrossBlockBoundaries) {
  // Lines that straddle the reader's 64 KiB blocks, with CR LF split across.
  testing::TempDir dir;
  std::string bytes;
  std::vector<std::string> expected;
  // Lengths grow by one from 0, so line ends fall at shifting offsets; the loop stops after 774
  // lines, past four block boundaries. The letter changes with each line, so a misplaced piece
  // shows up in the comparison.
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
  // Linux opens a directory for reading without complaint, so EISDIR covers a failure that a bare
  // open() would not report. The last path has a NUL inside: as a C string it would shrink to LOG,
  // yet the status must carry all five bytes.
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
  // Opening succeeds here; the failure comes out once data is asked for, so a good open says
  // nothing about the reads.
  EXPECT_TRUE(reader.status.ok());
  EXPECT_TRUE(reader_at_end(reader));
  // Filled beforehand to show that a refused read_line empties the string instead of leaving the
  // previous line in it.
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
  // The CR LF must be taken along with the full line; left for the next read, it would give an
  // empty line before B.
  EXPECT_EQ(lines_of(full + "\r\nB\r\n"), (std::vector<std::string>{full, "B"}));
  EXPECT_EQ(lines_of(full + "\r\n"), (std::vector<std::string>{full}));
  EXPECT_EQ(lines_of(full + "\r\n\r\n"), (std::vector<std::string>{full, ""}));
  // Longer lines still come in pieces, and a piece may end at a lone LF
  // whose CR after it is part of the line.
  EXPECT_EQ(lines_of(full + "BC\r\n"), (std::vector<std::string>{full, "BC"}));
  // The LF is character number kMaxLineLength, so the piece ends there. The reader must still
  // remember it when the next piece begins, or the CR would end a line instead of leading "\rX".
  const std::string lf_end = std::string(kMaxLineLength - 1, 'A') + "\n";
  EXPECT_EQ(lines_of(lf_end + "\rX\r\n"), (std::vector<std::string>{lf_end, "\rX"}));
}

TEST(TextReader, LongestLineEndingAtTheEndOfAReadBlock) {
  // The second line's last character is the last byte of the first block
  // read from the file; its CR LF comes with the next block.
  const std::string a(kMaxLineLength, 'A');
  // The boundary lies at 2 * kMaxLineLength + 2 bytes, two full lines and one CR LF; changing the
  // line limit or the block size moves it away from the end of this line.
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
