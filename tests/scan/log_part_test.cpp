// Where the counted part of a growing log ends, how a mark is followed, and
// the range scan that counts the part.
#include "scan/log_part.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "scan/scan_file.h"
#include "support/harness.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

using testing::TempDir;

struct EndCase {
  const char* what;
  std::string log;
  std::uint64_t end;
};

TEST(NewLogPart, EndsAtTheLastLineEndNoLaterByteCanChange) {
  const EndCase cases[] = {
      {"empty", "", 0},
      {"CR LF", "AB\r\nCD\r\n", 8},
      {"unfinished last line waits", "AB\r\nCD", 4},
      {"a CR at the very end may yet get its LF", "AB\r\nCD\r", 4},
      {"a CR and a byte after it", "AB\rC", 3},
      {"a NUL after the CR: an LF may follow it", "AB\r\nCD\r\0", 4},
      {"a CR after a lone LF is a character", "AB\r\nC\n\rD", 4},
      {"a CR after a NUL is not certain", "AB\r\nC\0\rD", 4},
      {"a CR after CR LF is backed off from", "AB\r\n\r\nX", 4},
      {"Ctrl-Z ends the log",
       "AB\r\nC\x1a"
       "D\r\n",
       6},
      {"Ctrl-Z in the unfinished line", "AB\r\nCD\x1a", 7},
      {"no line end at all", "ABCD", 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("LOG", c.log);
    LogPart part = new_log_part(dir.file("LOG"), "LOG", nullptr);
    EXPECT_FALSE(part.goes_on);
    EXPECT_EQ(part.begin, 0u);
    EXPECT_EQ(part.end, c.end);
    EXPECT_EQ(part.mark.bytes, c.end);
    EXPECT_EQ(part.mark.fingerprint, fingerprint_of(std::string_view(c.log).substr(0, c.end)));
  }
}

TEST(NewLogPart, GoesOnFromAMarkWhoseBytesAreUnchanged) {
  TempDir dir;
  dir.write("LOG", "AB\r\nCD\r\nEF");
  const LogPart first = new_log_part(dir.file("LOG"), "LOG", nullptr);
  ASSERT_EQ(first.end, 8u);
  dir.write("LOG", "AB\r\nCD\r\nEF\r\nGH");
  const LogPart next = new_log_part(dir.file("LOG"), "LOG", &first.mark);
  EXPECT_TRUE(next.goes_on);
  EXPECT_EQ(next.counted_before, 8u);
  EXPECT_EQ(next.begin, 8u);
  EXPECT_EQ(next.end, 12u);
  EXPECT_EQ(next.mark.fingerprint, fingerprint_of("AB\r\nCD\r\nEF\r\n"));

  // The same length, other bytes: counted from the start.
  dir.write("LOG", "AB\r\nCX\r\nEF\r\nGH");
  const LogPart other = new_log_part(dir.file("LOG"), "LOG", &first.mark);
  EXPECT_FALSE(other.goes_on);
  EXPECT_EQ(other.begin, 0u);
  // Shorter than the mark: the same.
  dir.write("LOG", "AB\r\n");
  EXPECT_FALSE(new_log_part(dir.file("LOG"), "LOG", &first.mark).goes_on);
}

TEST(NewLogPart, AnLfAddedToACountedCrBelongsToIt) {
  TempDir dir;
  dir.write("LOG", "AB\rC");
  const LogPart first = new_log_part(dir.file("LOG"), "LOG", nullptr);
  ASSERT_EQ(first.end, 3u);
  // The counted CR ended a line; the mark ends on it.
  const LogMark at_cr{3, fingerprint_of("AB\r")};
  dir.write("LOG", std::string("AB\r\0\nD\r\n", 8));
  const LogPart next = new_log_part(dir.file("LOG"), "LOG", &at_cr);
  EXPECT_TRUE(next.goes_on);
  EXPECT_EQ(next.begin, 5u);  // past the NUL and the LF
  EXPECT_EQ(next.end, 8u);
}

TEST(NewLogPart, NothingFollowsAMarkThatEndsInCtrlZ) {
  TempDir dir;
  dir.write("LOG", "AB\r\nC\x1a");
  const LogPart first = new_log_part(dir.file("LOG"), "LOG", nullptr);
  ASSERT_EQ(first.end, 6u);
  dir.write("LOG", "AB\r\nC\x1aGAMES (4) CONFERENCE JOINED\r\n");
  const LogPart next = new_log_part(dir.file("LOG"), "LOG", &first.mark);
  EXPECT_TRUE(next.goes_on);
  EXPECT_EQ(next.begin, next.end);
}

TEST(WholeLogMark, IsAtTheSizeGivenOrAfterACtrlZ) {
  TempDir dir;
  dir.write("LOG", "AB\r\nCD");
  EXPECT_EQ(whole_log_mark(dir.file("LOG"), "LOG", 6), (LogMark{6, fingerprint_of("AB\r\nCD")}));
  EXPECT_EQ(whole_log_mark(dir.file("LOG"), "LOG", 3), (LogMark{3, fingerprint_of("AB\r")}));
  dir.write("LOG", "AB\x1a\r\n");
  EXPECT_EQ(whole_log_mark(dir.file("LOG"), "LOG", 5), (LogMark{3, fingerprint_of("AB\x1a")}));
}

TEST(NewLogPart, AMissingLogIsAStop) {
  TempDir dir;
  try {
    new_log_part(dir.file("LOG"), "LOG", nullptr);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitIoError);
  }
}

// A range counts as the whole file of its bytes would.
TEST(ScanCallersLogRange, CountsTheRangeAsAWholeFile) {
  const std::string head = "GAMES (4) CONFERENCE JOINED\r\n";
  const std::string tail = "\nMESSAGE LEFT: CHAT (5) TO ALL\r\nSALES (2) CONFERENCE JOINED\r";
  TempDir dir;
  dir.write("LOG", head + tail + "GAMES");
  dir.write("TAIL", tail);
  LogTallies range;
  scan_callers_log_range(dir.file("LOG"), "LOG", head.size(), head.size() + tail.size(), range);
  LogTallies whole;
  scan_callers_log(dir.file("TAIL"), "TAIL", whole);
  ASSERT_EQ(range.entries.size(), whole.entries.size());
  ASSERT_FALSE(whole.entries.empty());
  for (std::size_t i = 0; i < whole.entries.size(); ++i) {
    EXPECT_EQ(range.entries[i].name, whole.entries[i].name);
    EXPECT_EQ(range.entries[i].joins, whole.entries[i].joins);
    EXPECT_EQ(range.entries[i].messages, whole.entries[i].messages);
  }
}

#ifndef _WIN32  // POSIX only: see tests/windows/left_out.txt
// A log that is a named pipe has no size, and asking for it must not open
// the pipe: that would take its writer, and the scan that opens it next
// would wait for another.
TEST(LogSize, APipeIsNotOpenedForItsSize) {
  TempDir dir;
  const std::string fifo = dir.file("CALLER1");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false}, opened{false};
  // A writer can open the pipe only while something has it open to read.
  std::thread watch([&] {
    for (int tries = 0; tries < 200 && !done && !opened; ++tries) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {
        opened = true;
        ::close(writer);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  });
  EXPECT_EQ(log_size(fifo, "CALLER1"), -1);
  done = true;
  watch.join();
  EXPECT_FALSE(opened) << "the pipe was opened";
  EXPECT_EQ(log_size(dir.file("NOPE"), "NOPE"), -1);
}

#endif  // _WIN32

}  // namespace
}  // namespace quillbox
