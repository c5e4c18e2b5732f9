// Where the counted part of a growing log ends, how a mark is followed, and
// the range scan that counts the part.
#include "store/log_part.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <unistd.h>
#endif

#include <algorithm>
#include <string>

#include "common/run_stop.h"
#include "platform/read_file.h"
#include "scan/scan_file.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::TempDir;

// The log `dir`/LOG as a run opens it.
OpenLog open_log(const TempDir& dir) { return open_callers_log(dir.file("LOG"), "LOG"); }

LogMark mark_of_bytes(std::string_view bytes) {
  LogMark mark;
  mark.bytes = bytes.size();
  mark.head = fingerprint_of(bytes.substr(0, std::min<std::size_t>(bytes.size(), kSampleBytes)));
  mark.tail = fingerprint_of(
      bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), kSampleBytes)));
  return mark;
}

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
    OpenLog log = open_log(dir);
    LogPart part = new_log_part(log, nullptr, 2);
    EXPECT_FALSE(part.goes_on);
    EXPECT_EQ(part.begin, 0u);
    EXPECT_EQ(part.end, c.end);
    LogMark expected = mark_of_bytes(std::string_view(c.log).substr(0, c.end));
    expected.file = log.identity;
    EXPECT_EQ(part.mark, expected);
  }
}

TEST(NewLogPart, GoesOnFromAMarkTheLogFits) {
  TempDir dir;
  dir.write("LOG", "AB\r\nCD\r\nEF");
  OpenLog first_log = open_log(dir);
  const LogPart first = new_log_part(first_log, nullptr, 2);
  ASSERT_EQ(first.end, 8u);
  dir.write("LOG", "AB\r\nCD\r\nEF\r\nGH");
  OpenLog log = open_log(dir);
  ASSERT_TRUE(log_fits_mark(log, first.mark));
  const LogPart next = new_log_part(log, &first.mark, 2);
  EXPECT_TRUE(next.goes_on);
  EXPECT_EQ(next.counted_before, 8u);
  EXPECT_EQ(next.begin, 8u);
  EXPECT_EQ(next.end, 12u);
  EXPECT_EQ(next.mark.head, fingerprint_of("AB\r\nCD\r\nEF\r\n"));

  // The same length, other bytes, or fewer bytes than the mark: no fit.
  dir.write("LOG", "AB\r\nCX\r\nEF\r\nGH");
  OpenLog other = open_log(dir);
  EXPECT_FALSE(log_fits_mark(other, first.mark));
  dir.write("LOG", "AB\r\n");
  OpenLog shorter = open_log(dir);
  EXPECT_FALSE(log_fits_mark(shorter, first.mark));
}

// A mark samples the first and the last kSampleBytes of what it counted: a
// change there is seen, one between them is not (the cost of not reading a
// big log again at every run).
TEST(LogFitsMark, SeesChangesInTheSampledBytesOnly) {
  const std::string line = "GAMES (4) CONFERENCE JOINED\r\n";
  std::string bytes;
  while (bytes.size() < 4 * kSampleBytes) bytes += line;
  TempDir dir;
  dir.write("LOG", bytes);
  OpenLog counted = open_log(dir);
  const LogMark mark = log_mark_at(counted, bytes.size());
  struct Case {
    const char* what;
    std::size_t at;
    bool fits;
  } cases[] = {
      {"first byte", 0, false},
      {"last byte of the first sample", kSampleBytes - 1, false},
      {"first byte of the last sample", bytes.size() - kSampleBytes, false},
      {"last byte", bytes.size() - 1, false},
      {"between the samples", 2 * kSampleBytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = bytes + line;
    changed[c.at] ^= 1;
    dir.write("LOG", changed);
    OpenLog log = open_log(dir);
    EXPECT_EQ(log_fits_mark(log, mark), c.fits);
  }
  // A mark of the older form fits by all its bytes.
  LogMark older;
  older.bytes = bytes.size();
  older.whole = fingerprint_of(bytes);
  dir.write("LOG", bytes + line);
  OpenLog same = open_log(dir);
  EXPECT_TRUE(log_fits_mark(same, older));
  std::string changed = bytes;
  changed[2 * kSampleBytes] ^= 1;
  dir.write("LOG", changed);
  OpenLog other = open_log(dir);
  EXPECT_FALSE(log_fits_mark(other, older));
}

TEST(NewLogPart, AnLfAddedToACountedCrBelongsToIt) {
  TempDir dir;
  dir.write("LOG", "AB\rC");
  OpenLog first_log = open_log(dir);
  const LogPart first = new_log_part(first_log, nullptr, 2);
  ASSERT_EQ(first.end, 3u);
  // The counted CR ended a line; the mark ends on it.
  const LogMark at_cr = mark_of_bytes("AB\r");
  dir.write("LOG", std::string("AB\r\0\nD\r\n", 8));
  OpenLog log = open_log(dir);
  const LogPart next = new_log_part(log, &at_cr, 2);
  EXPECT_TRUE(next.goes_on);
  EXPECT_EQ(next.begin, 5u);  // past the NUL and the LF
  EXPECT_EQ(next.end, 8u);
  EXPECT_FALSE(next.line_ends.stray_lf);
}

TEST(NewLogPart, NothingFollowsAMarkThatEndsInCtrlZ) {
  TempDir dir;
  dir.write("LOG", "AB\r\nC\x1a");
  OpenLog first_log = open_log(dir);
  const LogPart first = new_log_part(first_log, nullptr, 2);
  ASSERT_EQ(first.end, 6u);
  dir.write("LOG", "AB\r\nC\x1aGAMES (4) CONFERENCE JOINED\r\n");
  OpenLog log = open_log(dir);
  const LogPart next = new_log_part(log, &first.mark, 2);
  EXPECT_TRUE(next.goes_on);
  EXPECT_EQ(next.begin, next.end);
}

// The log as opened is the run's: bytes added after the open are not.
TEST(OpenCallersLog, TakesTheSizeAtTheOpen) {
  TempDir dir;
  dir.write("LOG", "AB\r\nCD");
  OpenLog log = open_log(dir);
  dir.write("LOG", "AB\r\nCD\r\nEF\r\n");
  EXPECT_EQ(log.size, 6);
  EXPECT_EQ(log_mark_at(log, 6).head, fingerprint_of("AB\r\nCD"));
  EXPECT_EQ(new_log_part(log, nullptr, 2).end, 4u);
}

TEST(OpenCallersLog, AMissingLogIsAStop) {
  TempDir dir;
  try {
    open_log(dir);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitIoError);
  }
}

#ifndef _WIN32  // POSIX only: see tests/windows/left_out.txt
// Every name of one file gives one identity; a new file under the old name
// another.
TEST(OpenCallersLog, KnowsTheFileWhateverItsName) {
  TempDir dir;
  dir.write("LOG", "AB\r\n");
  ASSERT_EQ(::link(dir.file("LOG").c_str(), dir.file("HARD").c_str()), 0);
  ASSERT_EQ(::symlink("LOG", dir.file("SOFT").c_str()), 0);
  const FileIdentity id = open_log(dir).identity;
  EXPECT_EQ(open_callers_log(dir.file("HARD"), "HARD").identity, id);
  EXPECT_EQ(open_callers_log(dir.file("SOFT"), "SOFT").identity, id);
  ASSERT_EQ(::rename(dir.file("LOG").c_str(), dir.file("LOG.OLD").c_str()), 0);
  dir.write("LOG", "AB\r\n");
  EXPECT_NE(open_log(dir).identity, id);
}
#endif  // _WIN32

// A range counts as the whole file of its bytes would.
TEST(ScanCallersLogRange, CountsTheRangeAsAWholeFile) {
  const std::string head = "GAMES (4) CONFERENCE JOINED\r\n";
  const std::string tail = "\nMESSAGE LEFT: CHAT (5) TO ALL\r\nSALES (2) CONFERENCE JOINED\r";
  TempDir dir;
  dir.write("LOG", head + tail + "GAMES");
  dir.write("TAIL", tail);
  ReadFile log;
  ASSERT_TRUE(open_read_file(log, dir.file("LOG")).ok());
  LogTallies range;
  scan_open_callers_log(log.fd, "LOG", static_cast<std::int64_t>(head.size()),
                        static_cast<std::int64_t>(head.size() + tail.size()), range);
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

}  // namespace
}  // namespace quillbox
