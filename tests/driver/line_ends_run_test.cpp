// Whole runs over files with lines ended by LF alone: a callers log with
// any such line is refused before it can put junk into the totals; a
// damaged store or CNAMES file whose lines all end so says how to mend it.
#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <thread>

#include "common/run_stop.h"
#include "common/tally.h"
#include "common/text.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::cnames_file;
using testing::crlf;
using testing::run_in;
using testing::RunOptions;
using testing::snapshot;
using testing::TempDir;

const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 2"});
const std::string kKept = "QUILLBOX.DAT was not changed: this callers log may be run again.\n";

std::string hint(const std::string& name) {
  return "The lines of (" + name +
         ") end in LF alone, without CR.\n"
         "Convert it to CR LF line ends, for example with unix2dos.\n";
}

// The refusal of a callers log with a line ended by LF alone, first at
// `where`.
std::string refusal(const std::string& name, const std::string& where) {
  return "The callers log (" + name +
         ") holds a line that ends in LF alone, without CR,\n"
         "first at " +
         where +
         ": by the DOS line rule it runs into the next line.\n"
         "Convert such lines to CR LF, for example with unix2dos (in the dos2unix package),\n"
         "which leaves CR LF lines as they are, and run QUILLBOX again.\n";
}

TEST(LineEndsRun, ALogWithAnLfOutsideACrLfPairIsRefusedAndNothingIsWritten) {
  const std::string lf_log = "*** LOG OPENED\nAda (4) conference joined\nMessage left: Chat #2\n";
  const std::string dos_log =
      crlf({"*** LOG OPENED", "GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});
  // Lines a shell script appended with echo to a DOS log.
  const std::string appended =
      dos_log + "VERA NASH (HILL TOP)\nGAMES (4) CONFERENCE JOINED\nMESSAGE LEFT: CHAT (5)\n";
  // More conferences than a table holds before the stray LF: the scan stops
  // at the table's limit, the refusal still goes first.
  std::string crowded;
  for (std::size_t k = 0; k <= kMaxTallies; ++k) {
    crowded += "C" + std::to_string(k) + " (1) CONFERENCE JOINED\r\n";
  }
  const std::string crowded_where = "line " + grouped_number(kMaxTallies + 2) + " (byte offset " +
                                    grouped_number(crowded.size() + 1) + ")";
  const struct {
    const char* what;
    std::string log;
    std::string where;
    bool store = true;
    bool new_only = false;
  } cases[] = {
      {"LF line ends", lf_log, "line 1 (byte offset 14)"},
      {"on a first run: no question is asked", lf_log, "line 1 (byte offset 14)", false},
      {"with a Ctrl-Z, and a CR after it", lf_log + "\x1a\r\n", "line 1 (byte offset 14)"},
      {"NUL bytes among the lines", std::string("A (1) conference joined\n\0\0\n", 27),
       "line 1 (byte offset 23)"},
      {"lines appended by a Unix script", appended, "line 4 (byte offset 96)"},
      {"one stray LF inside a CR LF line", crlf({"GAMES (4) CONFERENCE JOINED"}) + "x\ny\r\n",
       "line 2 (byte offset 30)"},
      {"an LF before a CR is no pair", "GAMES (4) CONFERENCE JOINED\n\r",
       "line 1 (byte offset 27)"},
      {"counting only what is new", lf_log, "line 1 (byte offset 14)", true, true},
      {"a full table before the stray LF", crowded + "x\ny", crowded_where},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("caller1", c.log);
    if (c.store) dir.write("QUILLBOX.DAT", kStore);
    dir.write("CNAMES", cnames_file({"Main"}));
    const auto before = snapshot(dir);
    RunOptions options;
    options.keyboard = "My BBS\n\n";
    std::vector<std::string> arguments = {"caller1"};
    if (c.new_only) arguments.insert(arguments.begin(), "--new-only");
    auto result = run_in(dir, arguments, options);
    EXPECT_EQ(result.status, kExitDataError);
    // Right after step 1's line.
    EXPECT_TRUE(result.console.ends_with("  1. Scanning (CALLER1) for conference activity.\n" +
                                         refusal("CALLER1", c.where) + kKept))
        << result.console;
    EXPECT_EQ(snapshot(dir), before);
  }
}

#ifndef _WIN32

// A callers log read from a named pipe cannot be read again: its stray LF
// is refused as a file's is, with its line and offset, and before anything
// is written.
TEST(LineEndsRun, ALogFromAPipeIsRefusedAsAFileIs) {
  const std::string dos_line = "GAMES (4) CONFERENCE JOINED\r\n";
  std::string long_log;  // more than the scan reads at a time
  while (long_log.size() < (3 << 20)) long_log += dos_line;
  const struct {
    const char* what;
    std::string log;
    std::string where;
  } cases[] = {
      {"LF line ends", "*** LOG OPENED\nAda (4) conference joined\n", "line 1 (byte offset 14)"},
      {"a stray LF after many blocks", long_log + "x\ny\r\n",
       "line " + grouped_number(long_log.size() / dos_line.size() + 1) + " (byte offset " +
           grouped_number(long_log.size() + 1) + ")"},
      {"an LF after a CR LF pair and a NUL", std::string("A\r\0\nB\r\n\0\nC", 10),
       "line 3 (byte offset 8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("CALLER1").c_str(), 0600), 0);
    dir.write("QUILLBOX.DAT", kStore);
    const auto before = snapshot(dir);
    std::thread writer([&] {
      const int fd = ::open(dir.file("CALLER1").c_str(), O_WRONLY);
      if (fd < 0) return;
      for (std::size_t at = 0; at < c.log.size();) {
        const ssize_t n = ::write(fd, c.log.data() + at, c.log.size() - at);
        if (n <= 0) break;  // the run stopped reading
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    auto result = run_in(dir, {"CALLER1"});
    writer.join();
    EXPECT_EQ(result.status, kExitDataError);
    EXPECT_TRUE(result.console.ends_with("  1. Scanning (CALLER1) for conference activity.\n" +
                                         refusal("CALLER1", c.where) + kKept))
        << result.console;
    EXPECT_EQ(snapshot(dir), before);
  }
}

#endif  // _WIN32

TEST(LineEndsRun, CrLfLinesNulsAndWhatFollowsACtrlZAreCounted) {
  TempDir dir;
  dir.write("CALLER1", std::string("Games (4) conference joined\r\0\nMessage left: Chat #2\r\n"
                                   "\x1a\nGames (4) conference joined\n",
                                   83));
  dir.write("QUILLBOX.DAT", kStore);
  auto result = run_in(dir, {"CALLER1"});
  EXPECT_EQ(result.status, kExitOk) << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"),
            crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 2", " 2", "CHAT", " 0", " 1"}));
}

// --new-only looks at the new part alone: its lines are numbered from the
// part's start, its offsets from the log's.
TEST(LineEndsRun, CountingOnlyWhatIsNewChecksTheNewPart) {
  TempDir dir;
  const std::string counted = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5)"});
  dir.write("CALLER1", counted);
  dir.write("QUILLBOX.DAT", kStore);
  ASSERT_EQ(run_in(dir, {"--new-only", "CALLER1"}).status, kExitOk);
  const auto before = snapshot(dir);
  dir.write("CALLER1", counted + "GAMES (4) CONFERENCE JOINED\r\nVERA NASH\n");
  auto result = run_in(dir, {"--new-only", "CALLER1"});
  EXPECT_EQ(result.status, kExitDataError);
  EXPECT_TRUE(result.console.ends_with(
      refusal("CALLER1", "line 2 of the part added since the last run (byte offset 91)") + kKept))
      << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), before.at("QUILLBOX.DAT"));
  EXPECT_EQ(dir.read("QUILLBOX.MRK"), before.at("QUILLBOX.MRK"));
}

TEST(LineEndsRun, ADamagedStoreOrCnamesWithLfLineEndsSaysHowToMendIt) {
  const std::string log = crlf({"GAMES (4) CONFERENCE JOINED"});
  {
    TempDir dir;
    dir.write("LOG", log);
    dir.write("QUILLBOX.DAT", "BBS\nMARCH 7, 1992\nGAMES (4)\n 1\n 2\n");
    const auto before = snapshot(dir);
    auto result = run_in(dir, {"LOG"});
    EXPECT_EQ(result.status, kExitDataError);
    EXPECT_TRUE(result.console.ends_with(
        "Input past end of file\n(QUILLBOX.DAT ends inside the record that begins "
        "at line 1)\n" +
        hint("QUILLBOX.DAT") + kKept))
        << result.console;
    EXPECT_EQ(snapshot(dir), before);
  }
  {
    // Long enough to be read in pieces: damaged, and the same hint.
    TempDir dir;
    dir.write("LOG", log);
    std::string store = "BBS\nMARCH 7, 1992\n";
    for (int i = 0; i < 5000; ++i) store += "ROOM " + std::to_string(i) + "\n 1\n 1\n";
    dir.write("QUILLBOX.DAT", store);
    auto result = run_in(dir, {"LOG"});
    EXPECT_EQ(result.status, kExitDataError);
    EXPECT_TRUE(result.console.ends_with("so it is damaged.\n" + hint("QUILLBOX.DAT") + kKept))
        << result.console.substr(result.console.size() - 300);
  }
  {
    TempDir dir;
    dir.write("LOG", log);
    std::string cnames = cnames_file({"Main", "Games"});
    for (std::size_t at; (at = cnames.find("\r\n")) != std::string::npos;) cnames.erase(at, 1);
    dir.write("CNAMES", cnames);
    const auto before = snapshot(dir);
    RunOptions options;
    options.keyboard = "My BBS\n\n";
    auto result = run_in(dir, {"LOG"}, options);
    EXPECT_EQ(result.status, kExitDataError);
    EXPECT_TRUE(result.console.ends_with("Input past end of file\n(" +
                                         testing::joined(".", "CNAMES") +
                                         " ends inside the record that begins at line 1)\n" +
                                         hint(testing::joined(".", "CNAMES")) + kKept))
        << result.console;
    EXPECT_EQ(snapshot(dir), before);
  }
}

}  // namespace
}  // namespace quillbox
