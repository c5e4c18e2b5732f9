// Telling a file whose lines end in LF alone from a DOS text file.
#include "scan/line_ends.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <unistd.h>
#endif

#include <string>

#include "platform/os.h"
#include "support/harness.h"

namespace quillbox {
namespace {

// Each byte string goes into a file in a fresh temporary directory, and the answer line_ends_of()
// gives for its descriptor is compared with the expected one. A second test, POSIX only, passes
// descriptors that are not regular files.
LineEnds line_ends_of_bytes(const std::string& bytes) {
  testing::TempDir dir;
  dir.write("F", bytes);
  int fd = os_open_read(dir.file("F"));
  EXPECT_GE(fd, 0);
  LineEnds ends = line_ends_of(fd);
  os_close(fd);
  return ends;
}

TEST(LineEnds, LfAloneOnlyWhenNoCrComesBeforeTheEnd) {
  const std::string past_a_block(70000, 'x');  // more than one block is read
  struct Case {
    const char* what;
    std::string bytes;
    LineEnds want;
  };
  // LF alone needs at least one LF and no CR before the Ctrl-Z or the end; anything else, even an
  // empty file, counts as DOS. In "A\nB\n\x1a\r\n" the CR at offset 5 follows the Ctrl-Z at 4, so
  // it does not count.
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
  // In a regular file these bytes would give kLfAlone, so kDos below can only come from the
  // descriptor's kind.
  ASSERT_EQ(::write(pipe_ends[1], "A\nB\n", 4), 4);
  EXPECT_EQ(line_ends_of(pipe_ends[0]), LineEnds::kDos);
  char left[4];
  // The write end is still open, so if the bytes had been consumed this read would block, not
  // return 0.
  EXPECT_EQ(::read(pipe_ends[0], left, 4), 4) << "the pipe's bytes stay for the scan";
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  // A descriptor that cannot be read also gives the DOS answer.
  EXPECT_EQ(line_ends_of(-1), LineEnds::kDos);
}

#endif  // _WIN32

}  // namespace
}  // namespace quillbox
