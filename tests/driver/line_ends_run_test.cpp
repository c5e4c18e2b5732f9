// Whole runs over files whose lines end in LF alone: the callers log is
// refused before it can put junk into the totals; a damaged store or CNAMES
// file of that kind says how to mend it. A log with any CR is read as ever.
#include <gtest/gtest.h>

#include <string>

#include "support/file_checks.h"
#include "support/harness.h"
#include "toolkit/run_stop.h"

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

TEST(LineEndsRun, ALogWithLfLineEndsIsRefusedAndNothingIsWritten) {
  const std::string lf_log = "*** LOG OPENED\nAda (4) conference joined\nMessage left: Chat #2\n";
  const struct {
    const char* what;
    std::string log;
    bool store;
    bool new_only = false;
  } cases[] = {
      {"with a store", lf_log, true},
      {"on a first run: no question is asked", lf_log, false},
      {"with a Ctrl-Z, and a CR after it", lf_log + "\x1a\r\n", true},
      {"NUL bytes among the lines", std::string("A (1) conference joined\n\0\0\n", 27), true},
      {"counting only what is new", lf_log, true, true},
  };
  for (const auto& c : cases) {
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
    EXPECT_EQ(result.status, kExitDataError) << c.what;
    // Right after step 1's line; counting only what is new says first what is new.
    const std::string step1 = "  1. Scanning (CALLER1) for conference activity.";
    EXPECT_TRUE(
        result.console.ends_with((c.new_only ? "" : step1 + "\n") + hint("CALLER1") + kKept))
        << c.what << "\n"
        << result.console;
    EXPECT_EQ(snapshot(dir), before) << c.what;
  }
}

TEST(LineEndsRun, ALogWithCrLfAndOneStrayLfIsCountedAsBefore) {
  TempDir dir;
  // The stray LF stays a character of its line, which still counts.
  dir.write("CALLER1", "Games (4) conference joined\r\nx\nMessage left: Chat #2\r\n");
  dir.write("QUILLBOX.DAT", kStore);
  auto result = run_in(dir, {"CALLER1"});
  EXPECT_EQ(result.status, kExitOk) << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"),
            crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 2", " 2", "CHAT", " 0", " 1"}));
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
