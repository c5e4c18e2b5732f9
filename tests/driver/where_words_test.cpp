// Whole runs whose messages say where: the directory a first run creates
// QUILLBOX.DAT in (and a hint when the log's own directory holds one), the
// log named in step 5 as it is on the disk, and, with --new-only, the bytes
// of an unfinished last line that wait for the next run.
#include <gtest/gtest.h>

#include <string>

#include "common/run_stop.h"
#include "platform/os.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::run_in;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 0"});
const std::string kHint =
    "QUILLBOX keeps its\n"
    "     files in the current directory, so run it from the BBS directory.\n";

// A first run started from the wrong directory: the log named through the
// BBS directory "bbs3", answers at their end, so it stops at the first
// question and creates nothing.
TEST(WhereWords, AFirstRunSaysWhereTheStoreGoesAndHintsAtTheBbsDirectory) {
  struct Case {
    const char* what;
    const char* log;       // where the log lies, from the run's directory
    const char* store;     // where a QUILLBOX.DAT lies already; "" for none
    const char* argument;  // the log's name as typed
    bool hint;
  };
  for (const Case& c : {
           Case{"the log's directory holds a store", "bbs3/caller1", "bbs3/quillbox.dat",
                "bbs3/caller1", true},
           Case{"the log's directory holds none", "bbs3/caller1", "", "BBS3/CALLER1", false},
           Case{"the log lies in the run's directory", "caller1", "", "caller1", false},
           Case{"the log named with ./ from the run's directory", "caller1", "", "./caller1",
                false},
       }) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(c.log, crlf({"GAMES (4) CONFERENCE JOINED"}));
    if (*c.store != '\0') dir.write(c.store, kStore);
    RunResult run = run_in(dir, {c.argument});
    EXPECT_EQ(run.status, kExitNoInput) << run.console;
    const std::string created =
        "creating new one!\n\a     It will be created in the directory (" + dir.path + ").\n";
    const std::string hint = "     The log's directory (" + dir.path + os_separator() +
                             "bbs3) holds a " + "QUILLBOX.DAT: " + kHint +
                             "     What is the name of your BBS? ";
    EXPECT_NE(run.console.find(created + (c.hint ? hint : "     What is the name")),
              std::string::npos)
        << run.console;
    EXPECT_FALSE(dir.exists("QUILLBOX.DAT"));
  }
}

// Step 5 names the log with the letters it has on the disk, so that the
// operator's rm of that name works; step 1 still shows it as typed, in
// capitals.
TEST(WhereWords, StepFiveNamesTheLogAsItIsOnTheDisk) {
  TempDir dir;
  dir.write("Logs/caller1", crlf({"GAMES (4) CONFERENCE JOINED"}));
  dir.write("QUILLBOX.DAT", kStore);
  RunResult run = run_in(dir, {"LOGS\\CALLER1"});
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find("  1. Scanning (LOGS\\CALLER1) for conference activity."),
            std::string::npos)
      << run.console;
  EXPECT_NE(run.console.find("  5. You should now delete (Logs" + std::string(1, os_separator()) +
                             "caller1) to prevent this information\n"),
            std::string::npos)
      << run.console;
}

// With --new-only the line after step 1 says how many bytes of an unfinished
// last line wait; none wait after a Ctrl-Z, which ends the log.
TEST(WhereWords, NewOnlySaysWhenAnUnfinishedLineWaits) {
  const std::string first = crlf({"GAMES (4) CONFERENCE JOINED"});  // 29 bytes
  struct Case {
    const char* what;
    std::string then;  // the log at the second run
    std::string line;  // the line after step 1 at the second run
  };
  for (const Case& c : {
           Case{"an unfinished line", first + crlf({"GAMES (4) CONFERENCE JOINED"}) + "GAMES (4) C",
                "     29 bytes were new after the 29 counted before (11 bytes of an unfinished "
                "line wait for the next run).\n"},
           Case{"one byte", first + "G",
                "     0 bytes were new after the 29 counted before (1 byte of an unfinished "
                "line waits for the next run).\n"},
           Case{"a last CR that a later LF may join", first + "GAMES (4) CONFERENCE JOINED\r",
                "     0 bytes were new after the 29 counted before (28 bytes of an unfinished "
                "line wait for the next run).\n"},
           Case{"complete lines", first + first,
                "     29 bytes were new after the 29 counted "
                "before.\n"},
           Case{"a Ctrl-Z ends the log", first + "GAMES (4) CONF\x1a" + "more",
                "     15 bytes were new after the 29 counted before.\n"},
       }) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("QUILLBOX.DAT", kStore);
    dir.write("CALLER1", first);
    ASSERT_EQ(run_in(dir, {"--new-only", "CALLER1"}).status, 0);
    dir.write("CALLER1", c.then);
    RunResult run = run_in(dir, {"--new-only", "CALLER1"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("conference activity.\n" + c.line), std::string::npos)
        << run.console;
  }
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStore);
  dir.write("CALLER1", first + "GAMES");
  RunResult run = run_in(dir, {"--new-only", "CALLER1"});
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find("     CALLER1 is a new log: counted from its start (5 bytes of an "
                             "unfinished line wait for the next run).\n"),
            std::string::npos)
      << run.console;
}

}  // namespace
}  // namespace quillbox
