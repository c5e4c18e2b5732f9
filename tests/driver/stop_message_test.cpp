// Every way a run can stop once it has begun on a log ends with one line
// saying what became of QUILLBOX.DAT, so the operator knows whether the log
// may be run again. The stops before step 1 (no log named, log not found)
// read nothing and keep their short messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/run_stop.h"
#include "platform/fault_plan.h"
#include "platform/store_lock.h"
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

// Compared as a whole with the console's last line, so a change of wording in the program must be
// made here too. Both texts start with "QUILLBOX.DAT was", which the cases without a store line
// rely on.
const std::string kKept = "QUILLBOX.DAT was not changed: this callers log may be run again.";
const std::string kReplaced =
    "QUILLBOX.DAT was changed: its totals hold this callers log; do not run it again.";
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT #2"});
const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 2"});

// One row of the table. `what` is more than a label: the test loop compares it with three fixed
// texts to pick the arguments or take the lock, so rename it in both places.
struct StopCase {
  const char* what;
  int status;
  std::function<void(const TempDir&, RunOptions&)> prepare;  // writes LOG and the rest
  std::string last_line;  // what the console's last line says; empty: no store line at all
  // Rows that leave this out run with a default plan.
  FaultPlan faults{};
};

// The loop includes 32767, so the log names C0 to C32767: 32768 different conferences, one more
// than the 32767 a log may name.
std::string too_many_names() {
  std::string log;
  for (int i = 0; i <= 32767; ++i) log += "C" + std::to_string(i) + " (1) CONFERENCE JOINED\r\n";
  return log;
}

TEST(RunStops, EachEndsSayingWhatBecameOfTheStore) {
  auto with_store = [](const TempDir& dir, RunOptions&) {
    dir.write("LOG", kLog);
    dir.write("QUILLBOX.DAT", kStore);
  };
  // Writes no store, so the run has to ask its questions. "My BBS\n\n" answers two of them, the
  // second with an empty line; "My BBS\n" leaves the second without an answer. Empty `cnames`
  // means no CNAMES file at all.
  auto first_run = [](const std::string& keyboard, const std::string& cnames) {
    // Captured by value: the strings passed in are temporaries, gone before the loop calls this.
    return [=](const TempDir& dir, RunOptions& options) {
      dir.write("LOG", kLog);
      if (!cnames.empty()) dir.write("CNAMES", cnames);
      options.keyboard = keyboard;
    };
  };
  FaultPlan create_fails;
  create_fails.fail_create = 1;
  FaultPlan write_fails;
  write_fails.fail_write = 2;
  FaultPlan store_rename_fails;
  store_rename_fails.fail_rename = 4;  // the reports' and the marks' go in, the store's fails
  // The one row that expects kReplaced: the status is an error, yet the log has already been
  // counted.
  FaultPlan after_store_rename;
  after_store_rename.fail_fsync = 5;  // the directory, once the store is in place
  std::vector<StopCase> cases = {
      {"no log named", kExitUsage, [](const TempDir&, RunOptions&) {}, ""},
      {"log not found", kExitNoInput, [](const TempDir&, RunOptions&) {}, ""},
      {"log unreadable", kExitIoError, [](const TempDir&, RunOptions&) {}, kKept},
      {"log with LF line ends alone", kExitDataError,
       [](const TempDir& dir, RunOptions&) {
         dir.write("LOG", "GAMES (4) CONFERENCE JOINED\n");
         dir.write("QUILLBOX.DAT", kStore);
       },
       kKept},
      {"log names too many conferences", kExitDataError,
       [](const TempDir& dir, RunOptions&) { dir.write("LOG", too_many_names()); }, kKept},
      {"lock held by another run", kExitLocked, with_store, kKept},
      {"store ends inside a triple", kExitDataError,
       [](const TempDir& dir, RunOptions&) {
         dir.write("LOG", kLog);
         // The triple has its name but neither of its two count lines.
         dir.write("QUILLBOX.DAT", crlf({"BBS", "MARCH 7, 1992", "GAMES (4)"}));
       },
       kKept},
      {"CNAMES missing", kExitNoInput, first_run("My BBS\n\n", ""), kKept},
      {"CNAMES ends inside a record", kExitDataError,
       first_run("My BBS\n\n", crlf({"Main", "", ""})), kKept},
      {"end of input at a prompt", kExitNoInput, first_run("My BBS\n", ""), kKept},
      {"answer refused", kExitDataError,
       first_run("My\x1a"
                 "BBS\n\n",
                 ""),
       kKept},
      {"a file cannot be created", kExitCantCreate, with_store, kKept, create_fails},
      {"a write fails", kExitIoError, with_store, kKept, write_fails},
      {"the store's rename fails", kExitIoError, with_store, kKept, store_rename_fails},
      {"a failure once the store is in place", kExitIoError, with_store, kReplaced,
       after_store_rename},
  };
  for (StopCase& c : cases) {
    TempDir dir;
    RunOptions options;
    // With the lock already held, the run gives up at once instead of waiting.
    options.lock_wait_ms = 0;
    options.faults = &c.faults;
    c.prepare(dir, options);
    StoreLock held;
    if (std::string(c.what) == "lock held by another run") {
      ASSERT_TRUE(lock_store(held, dir.path, 0).ok());
    }
    std::vector<std::string> arguments = {"LOG"};
    if (std::string(c.what) == "no log named") arguments.clear();
    // On Linux this file opens, but reading it from offset 0 fails because nothing is mapped
    // there, so the stop is a read error and not a missing log.
    if (std::string(c.what) == "log unreadable") arguments = {"/proc/self/mem"};
    const auto before = snapshot(dir);
    auto result = run_in(dir, arguments, options);
    unlock_store(held);
    EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.console;
    // The last line, without a closing beep.
    std::string console = result.console;
    if (!console.empty() && console.back() == '\a') console.pop_back();
    // Must come before back(), which is undefined on an empty string. A failed ASSERT also ends
    // the loop, so later rows are not run.
    ASSERT_FALSE(console.empty()) << c.what;
    ASSERT_EQ(console.back(), '\n') << c.what;
    console.pop_back();
    // With its final line end removed, "a\nb\n" is "a\nb" and this gives "b". If no line end is
    // left, rfind() returns npos, npos + 1 wraps to 0 and the whole text is taken.
    std::string last = console.substr(console.rfind('\n') + 1);
    if (c.last_line.empty()) {
      EXPECT_EQ(result.console.find("QUILLBOX.DAT was"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(last, c.last_line) << c.what << "\n" << result.console;
      // The first and the last match are at the same place only if the line occurs once.
      EXPECT_EQ(result.console.find(c.last_line), result.console.rfind(c.last_line))
          << c.what << ": said once";
    }
    // Without its first letter the text matches both "Nothing" and "nothing".
    EXPECT_EQ(result.console.find("othing was changed"), std::string::npos) << c.what;
    if (c.last_line == kKept) {
      auto after = snapshot(dir);
      // Comparing presence first catches a stopped first run that left a new store behind.
      EXPECT_EQ(after.count("QUILLBOX.DAT"), before.count("QUILLBOX.DAT")) << c.what;
      if (before.count("QUILLBOX.DAT") != 0) {
        EXPECT_EQ(after["QUILLBOX.DAT"], before.at("QUILLBOX.DAT")) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace quillbox
