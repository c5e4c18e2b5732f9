// Telling a file whose lines end in LF alone from a DOS text file.
#include "platform/line_ends.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <unistd.h>
#endif

#include <string>

#include "platform/os.h"
#include "support/harness.h"

namespace quillbox {
namespace {

// Puts the bytes in a file of their own and asks line_ends_of() about its descriptor. EXPECT_GE
// only records a failed open, since a function that returns a value cannot use ASSERT; the call
// then goes on with a negative descriptor.
LineEnds line_ends_of_bytes(const std::string& bytes) {
  testing::TempDir dir;
  dir.write("F", bytes);
  int fd = os_open_read(dir.file("F"));
  EXPECT_GE(fd, 0);
  LineEnds ends = line_ends_of(fd);
  os_close(fd);
  return ends;
}

// LF alone needs at least one LF and no CR before the Ctrl-Z or the end; whatever else, even an
// empty file, counts as DOS. So "A\nB\r\n" is DOS although its first line ends in a bare LF.
TEST(LineEnds, LfAloneOnlyWhenNoCrComesBeforeTheEnd) {
  const std::string past_a_block(70000, 'x');  // more than one block is read
  struct Case {
    const char* what;
    std::string bytes;
    LineEnds want;
  };
  const Case cases[] = {
      {"empty", "", LineEnds::kDos},
      {"one line without an end", "A (1) CONFERENCE JOINED", LineEnds::kDos},
      {"LF line ends", "A\nB\n", LineEnds::kLfAlone},
      {"CR LF line ends", "A\r\nB\r\n", LineEnds::kDos},
      {"CR LF with one stray LF", "A\r\nB\nC\r\n", LineEnds::kDos},
      {"a stray LF before the first CR", "A\nB\r\n", LineEnds::kDos},
      {"CR alone", "A\rB\r", LineEnds::kDos},
      {"CR only after the Ctrl-Z", "A\nB\n\x1a\r\n", LineEnds::kLfAlone},
      {"LF only after the Ctrl-Z", "AB\x1a\n\n", LineEnds::kDos},
      {"NUL bytes are nothing", std::string("\0A\0\n\0", 5), LineEnds::kLfAlone},
      {"the first CR in a later block", "A\n" + past_a_block + "\r\n", LineEnds::kDos},
      {"LF alone over several blocks", "A\n" + past_a_block + "\n" + past_a_block,
       LineEnds::kLfAlone},
      {"the first LF in a later block", past_a_block + "\n", LineEnds::kLfAlone},
  };
  for (const Case& c : cases) EXPECT_EQ(line_ends_of_bytes(c.bytes), c.want) << c.what;
}

#ifndef _WIN32  // POSIX only: see tests/windows/left_out.txt
TEST(LineEnds, WhatIsNotARegularFileCannotBeTold) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_EQ(::write(pipe_ends[1], "A\nB\n", 4), 4);
  // A pipe cannot be rewound, so the answer must come without reading from it.
  EXPECT_EQ(line_ends_of(pipe_ends[0]), LineEnds::kDos);
  char left[4];
  // The write end is still open, so if the bytes had all been taken this read would block rather
  // than return 0.
  EXPECT_EQ(::read(pipe_ends[0], left, 4), 4) << "the pipe's bytes stay for the scan";
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  EXPECT_EQ(line_ends_of(-1), LineEnds::kDos);
}

#endif  // _WIN32

// The callers log's rule: an LF counts only directly after a CR, NULs
// between them aside; the first that does not is found with its line and
// offset, and nothing after a Ctrl-Z is looked at.
TEST(LogLineEnds, FindsTheFirstLfNotDirectlyAfterACr) {
  const std::string past_a_block((1 << 20) + 5, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t begin;
    bool stray;
    std::uint64_t offset, line;
    // One past the last byte of text, with the Ctrl-Z counted in: "A\r\n\x1a\n\n" has it at offset
    // 3, which gives 4.
    std::uint64_t text_end;
  };
  const Case cases[] = {
      {"CR LF lines", "A\r\nB\r\n", 0, false, 0, 0, 6},
      {"an LF-only line among CR LF ones", "A\r\nB\r\nC\nD\r\n", 0, true, 7, 3, 0},
      {"an LF-only log", "A\nB\n", 0, true, 1, 1, 0},
      {"an LF first of all", "\nA\r\n", 0, true, 0, 1, 0},
      {"LF CR is no pair", "A\n\rB\r\n", 0, true, 1, 1, 0},
      {"NULs between CR and LF are nothing", std::string("A\r\0\0\nB\r\n", 9), 0, false, 0, 0, 9},
      {"a NUL before a lone LF does not pair it", std::string("A\0\nB", 5), 0, true, 2, 1, 0},
      {"CR CR LF", "A\r\r\nB", 0, false, 0, 0, 5},
      {"an LF after the Ctrl-Z is not text", "A\r\n\x1a\n\n", 0, false, 0, 0, 4},
      {"a lone LF before the Ctrl-Z", "A\n\x1a", 0, true, 1, 1, 0},
      {"a lone LF in a later block", "A\r\n" + past_a_block + "\n", 0, true,
       past_a_block.size() + 3, 2, 0},
      {"a CR at a block's end pairs the LF after it", std::string((1 << 20) - 1, 'x') + "\r\nB\nC",
       0, true, (1 << 20) + 2, 2, 0},
      {"lines counted from the part's start", "A\nB\r\nC\nD", 2, true, 6, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    dir.write("F", c.bytes);
    int fd = os_open_read(dir.file("F"));
    ASSERT_GE(fd, 0);
    LogLineEnds ends;
    // A stray LF is a finding, not a failure: the status is ok either way and the answer is in
    // `ends`.
    EXPECT_TRUE(log_line_ends(fd, "F", c.begin, c.bytes.size(), 3, ends).ok());
    os_close(fd);
    EXPECT_EQ(ends.stray_lf, c.stray);
    // Only the fields that go with the outcome are compared; the zeros in the table's other
    // columns are fillers.
    if (c.stray) {
      EXPECT_EQ(ends.lf_offset, c.offset);
      EXPECT_EQ(ends.lf_line, c.line);
    } else {
      EXPECT_EQ(ends.text_end, c.text_end);
    }
  }
}

}  // namespace
}  // namespace quillbox
