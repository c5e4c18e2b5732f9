// Whole runs with --new-only: a log that grows between runs, is replaced,
// or meets a failure at any file call is counted exactly once, byte for
// byte, and marks that do not belong to the store stop a run before it
// counts anything.
#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/command_line.h"
#include "platform/fault_plan.h"
#include "platform/store_lock.h"
#ifndef _WIN32
#include "support/child_run.h"
#endif
#include "common/run_stop.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::Files;
using testing::run_in;
using testing::RunOptions;
using testing::RunResult;
using testing::snapshot;
using testing::temp_files;
using testing::TempDir;

using testing::Totals;
using testing::totals_of;

const std::string kStoreHeader = crlf({"BBS", "MARCH 7, 1992"});

// A log with each kind of counted line, and the line rules' corners: lines
// ended by a CR alone, a CR after a CR, NULs between a CR and its LF, a NUL
// starting a line, an empty CR LF line.
const char kLogBytes[] =
    "GAMES (4) CONFERENCE JOINED\r\n"
    "MESSAGE LEFT: CHAT (5) TO ALL\r\n"
    "X\rMESSAGE LEFT: ROOM (7) TO ALL\r\n"
    "\r\0\nSALES (2) CONFERENCE JOINED\r\n"
    "\0GAMES (4) CONFERENCE JOINED\r\n"
    "\r\n"
    "SALES (2) CONFERENCE JOINED\r"
    "MESSAGE LEFT: CHAT (5) VIA QMAIL\r\n";
const std::string kLog(kLogBytes, sizeof kLogBytes - 1);

RunResult new_only(const TempDir& dir, const std::string& log, FaultPlan* faults = nullptr) {
  RunOptions options;
  options.faults = faults;
  return run_in(dir, {"--new-only", log}, options);
}

// The totals of plain runs over each of `logs` in turn, from an empty store.
Totals plain_totals(const std::vector<std::string>& logs) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  for (const std::string& log : logs) {
    dir.write("LOG", log);
    EXPECT_EQ(run_in(dir, {"LOG"}).status, 0);
  }
  return totals_of(dir.read("QUILLBOX.DAT"));
}

TEST(NewOnlyCommandLine, TakesTheOptionFirstInAnyCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool new_only;
    std::string log_name;
  } cases[] = {
      {{"--new-only", "caller1"}, true, "CALLER1"},
      {{"  --NEW-Only", " night log"}, true, "NIGHT LOG"},
      {{"--new-only"}, true, ""},
      {{"--new-onlyx"}, false, "--NEW-ONLYX"},
      {{"caller1", "--new-only"}, false, "CALLER1 --NEW-ONLY"},
      {{"caller1"}, false, "CALLER1"},
  };
  for (const Case& c : cases) {
    const CommandLine line = read_command_line(c.arguments);
    EXPECT_EQ(line.new_only, c.new_only) << c.log_name;
    EXPECT_EQ(line.log_name, c.log_name);
  }
}

TEST(NewOnly, TheConsoleSaysWhatWasCountedAndTheLogMayStay) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  dir.write("CALLER1", kLog.substr(0, 60));
  RunResult first = new_only(dir, "caller1");
  ASSERT_EQ(first.status, 0) << first.console;
  EXPECT_NE(first.console.find("  1. Scanning (CALLER1) for conference activity.\n"
                               "     CALLER1 is a new log: counted from its start.\n"
                               "  2. Reading"),
            std::string::npos)
      << first.console;
  EXPECT_NE(first.console.find("  5. (CALLER1) may stay where it is: --new-only counts only what "
                               "is added to it.\n\nProgram Completed!"),
            std::string::npos);
  EXPECT_EQ(first.console.find("You should now delete"), std::string::npos);
  dir.write("CALLER1", kLog);
  RunResult next = new_only(dir, "CALLER1");
  ASSERT_EQ(next.status, 0) << next.console;
  EXPECT_NE(next.console.find("\n     159 bytes were new after the 60 counted before.\n"),
            std::string::npos)
      << next.console;
  EXPECT_TRUE(dir.exists("QUILLBOX.MRK"));
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({kLog}));

  // Apart from its own lines, a run makes the files a plain run makes of the
  // new part alone.
  TempDir plain;
  plain.write("QUILLBOX.DAT", kStoreHeader);
  plain.write("CALLER1", kLog.substr(0, 60));
  ASSERT_EQ(run_in(plain, {"CALLER1"}).status, 0);
  plain.write("CALLER1", kLog.substr(60));
  ASSERT_EQ(run_in(plain, {"CALLER1"}).status, 0);
  for (const char* name : {"QUILLBOX.DAT", "QUILLBOX.TXT", "QUILLBOX.ANS"}) {
    EXPECT_EQ(dir.read(name), plain.read(name)) << name;
  }
}

// The log grows in two or three pieces, cut at every place; whatever the
// cuts, the totals are those of one plain run over the final log.
TEST(NewOnly, GrowthCutAnywhereCountsEachLineOnce) {
  const Totals expected = plain_totals({kLog});
  for (std::size_t k = 0; k <= kLog.size(); ++k) {
    SCOPED_TRACE("cut at " + std::to_string(k));
    TempDir dir;
    dir.write("QUILLBOX.DAT", kStoreHeader);
    dir.write("LOG", kLog.substr(0, k));
    ASSERT_EQ(new_only(dir, "LOG").status, 0);
    dir.write("LOG", kLog);
    ASSERT_EQ(new_only(dir, "LOG").status, 0);
    ASSERT_EQ(totals_of(dir.read("QUILLBOX.DAT")), expected);
  }
  for (std::size_t k1 = 1; k1 < kLog.size(); k1 += 5) {
    for (std::size_t k2 = k1 + 1; k2 < kLog.size(); k2 += 7) {
      SCOPED_TRACE("cuts at " + std::to_string(k1) + " and " + std::to_string(k2));
      TempDir dir;
      dir.write("QUILLBOX.DAT", kStoreHeader);
      for (std::size_t k : {k1, k2, kLog.size()}) {
        dir.write("LOG", kLog.substr(0, k));
        ASSERT_EQ(new_only(dir, "LOG").status, 0);
      }
      ASSERT_EQ(totals_of(dir.read("QUILLBOX.DAT")), expected);
    }
  }
}

TEST(NewOnly, AReplacedLogIsCountedFromItsStartOnce) {
  const std::string other = "MESSAGE LEFT: ROOM (9) TO ALL\r\nGAMES (4) CONFERENCE JOINED\r\n";
  std::string same_length = kLog;
  same_length.replace(0, 9, "SALES (2)");
  const struct {
    const char* what;
    std::string next;
  } cases[] = {
      {"truncated", kLog.substr(0, 31)},
      {"rotated", other},
      {"other content of the same length", same_length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("QUILLBOX.DAT", kStoreHeader);
    dir.write("LOG", kLog);
    ASSERT_EQ(new_only(dir, "LOG").status, 0);
    dir.write("LOG", c.next);
    RunResult run = new_only(dir, "LOG");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("     LOG is not the log counted before: counted from its start"),
              std::string::npos)
        << run.console;
    ASSERT_EQ(new_only(dir, "LOG").status, 0);  // again: nothing new
    EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({kLog, c.next}));
  }
  // Deleted: the run stops as without the option; a new log is new.
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  dir.write("LOG", kLog);
  ASSERT_EQ(new_only(dir, "LOG").status, 0);
  ASSERT_EQ(::remove(dir.file("LOG").c_str()), 0);
  EXPECT_EQ(new_only(dir, "LOG").status, kExitNoInput);
  dir.write("LOG", other);
  ASSERT_EQ(new_only(dir, "LOG").status, 0);
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({kLog, other}));
}

// Marks that do not belong to the store there: the run stops before it
// counts, changes nothing, and says what to do; a plain run sets it right.
TEST(NewOnly, StrangeMarksStopTheRunBeforeItCounts) {
  const struct {
    const char* what;
    void (*spoil)(const TempDir&);
    const char* says;
  } cases[] = {
      {"store edited",
       [](const TempDir& d) {
         std::string s = d.read("QUILLBOX.DAT");
         s.replace(s.find(" 1\r\n"), 4, " 9\r\n");
         d.write("QUILLBOX.DAT", s);
       },
       "run\nQUILLBOX --new-only --store-as-is LOG to count what is new.\n"},
      // (The store of the run before is still known: its marks are kept.)
      {"store restored from an older copy",
       [](const TempDir& d) { d.write("QUILLBOX.DAT", kStoreHeader); },
       "run\nQUILLBOX --new-only --store-as-is LOG to count what is new.\n"},
      {"mark file damaged",
       [](const TempDir& d) {
         std::string m = d.read("QUILLBOX.MRK");
         d.write("QUILLBOX.MRK", m.substr(0, m.size() / 2));
       },
       "or delete it: each log is then counted\nfrom its start at its next run.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("QUILLBOX.DAT", kStoreHeader);
    dir.write("CNAMES", testing::cnames_file({"Main"}));
    dir.write("LOG", kLog.substr(0, 60));
    ASSERT_EQ(new_only(dir, "LOG").status, 0);
    dir.write("LOG", kLog.substr(0, 120));
    ASSERT_EQ(new_only(dir, "LOG").status, 0);
    c.spoil(dir);
    dir.write("LOG", kLog);
    const Files before = snapshot(dir);
    RunResult run = new_only(dir, "LOG");
    EXPECT_EQ(run.status, kExitDataError) << run.console;
    EXPECT_EQ(run.console.find("  1. Scanning"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find(c.says), std::string::npos) << run.console;
    EXPECT_EQ(snapshot(dir), before);
    // A plain run counts the log whole and marks it at its end.
    ASSERT_EQ(run_in(dir, {"LOG"}, RunOptions{"BBS\n\n"}).status, 0);
    RunResult after = new_only(dir, "LOG");
    EXPECT_NE(after.console.find("     0 bytes were new after the 219 counted before.\n"),
              std::string::npos)
        << after.console;
  }
}

TEST(NewOnly, PlainRunsKeepTheMarksTrue) {
  const std::string p1 = kLog.substr(0, 60), p12 = kLog.substr(0, 150);
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  dir.write("LOG", p1);
  ASSERT_EQ(new_only(dir, "LOG").status, 0);
  dir.write("LOG", p12);
  ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);  // counts all of it, marks it at its end
  dir.write("LOG", kLog);
  RunResult run = new_only(dir, "LOG");
  EXPECT_NE(run.console.find("     69 bytes were new after the 150 counted before.\n"),
            std::string::npos)
      << run.console;
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({p1, p12, kLog.substr(150)}));
}

// A plain run marks the log as it counted it, not as it is once the lock is
// held: a log replaced while the run waited for the lock is counted in full
// by the next --new-only run.
TEST(NewOnly, APlainRunMarksTheLogItCountedNotTheOneAfterTheWait) {
  const std::string p1 = kLog.substr(0, 60), p12 = kLog.substr(0, 150);
  // Longer than what was counted, so that a mark taken after the wait would
  // cover the new log's first 150 bytes, which were never counted.
  std::string other;
  for (int i = 0; i < 8; ++i)
    other += crlf({"ART (9) CONFERENCE JOINED", "MESSAGE LEFT: ART (9) TO ALL"});
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  dir.write("LOG", p1);
  ASSERT_EQ(new_only(dir, "LOG").status, 0);
  dir.write("LOG", p12);
  StoreLock held;
  ASSERT_TRUE(lock_store(held, dir.path, 0).ok());
  RunOptions options;
  options.lock_wait_ms = 60000;
  int status = -1;
  std::thread waiting([&] { status = run_in(dir, {"LOG"}, options).status; });
  // Step 1 of so small a log is long done; the run waits for the lock.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  dir.write("LOG", other);  // the BBS starts a new log
  unlock_store(held);
  waiting.join();
  ASSERT_EQ(status, 0);
  RunResult run = new_only(dir, "LOG");
  EXPECT_NE(run.console.find("LOG is not the log counted before: counted from its start."),
            std::string::npos)
      << run.console;
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({p1, p12, other}));
}

TEST(NewOnly, SeveralLogsKeepMarksOfTheirOwn) {
  const std::string two = "MESSAGE LEFT: ROOM (9) TO ALL\r\nSALES (2) CONFERENCE JOINED\r\n";
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  for (std::size_t k : {50, 120, 219}) {
    dir.write("CALLER1", kLog.substr(0, k));
    ASSERT_EQ(new_only(dir, "CALLER1").status, 0);
    dir.write("CALLER2", two.substr(0, k * two.size() / kLog.size()));
    ASSERT_EQ(new_only(dir, "caller2").status, 0);
  }
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({kLog, two}));
}

TEST(NewOnly, TwoRunsAtOnceCountTheLogOnce) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  dir.write("LOG", kLog);
  int status[2] = {-1, -1};
  std::thread a([&] { status[0] = new_only(dir, "LOG").status; });
  std::thread b([&] { status[1] = new_only(dir, "LOG").status; });
  a.join();
  b.join();
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({kLog}));
}

#ifndef _WIN32  // POSIX only: see tests/windows/left_out.txt
// Every create, write, flush and rename of a --new-only run failing in turn
// (a failed rename leaves the files as a run killed just before it does),
// and the run killed at each of them instead (in a child process, its
// temporary files left behind): a repeat of the run then leaves every byte
// counted once.
TEST(NewOnly, AFailureOrAKillAtAnyFileCallLeavesEveryByteCountedOnce) {
  auto prepare = [](const TempDir& d) {
    d.write("QUILLBOX.DAT", kStoreHeader);
    d.write("LOG", kLog.substr(0, 100));
    EXPECT_EQ(new_only(d, "LOG").status, 0);
    d.write("LOG", kLog);
  };
  const Totals expected = plain_totals({kLog});
  TempDir clean;
  prepare(clean);
  FaultPlan counted;
  ASSERT_EQ(new_only(clean, "LOG", &counted).status, 0);
  ASSERT_GE(counted.renames, 4);  // reports, marks, store
  const struct {
    const char* name;
    int FaultPlan::*trigger;
    int count;
  } calls[] = {
      {"create", &FaultPlan::fail_create, counted.creates},
      {"write", &FaultPlan::fail_write, counted.writes},
      {"flush", &FaultPlan::fail_fsync, counted.fsyncs},
      {"rename", &FaultPlan::fail_rename, counted.renames},
  };
  for (bool kill : {false, true}) {
    // Under qemu-user a child forked from this (emulated, threaded) process
    // can hang in the emulator before the kill comes, so the kills are run
    // natively only.
    if (kill && QUILLBOX_UNDER_EMULATOR) continue;
    for (const auto& call : calls) {
      for (int n = 1; n <= call.count; ++n) {
        SCOPED_TRACE(std::string(kill ? "killed at " : "failed ") + call.name + " " +
                     std::to_string(n));
        TempDir dir;
        prepare(dir);
        FaultPlan plan;
        plan.*(call.trigger) = n;
        plan.kill = kill;
        if (!kill) {
          RunResult failed = new_only(dir, "LOG", &plan);
          EXPECT_NE(failed.status, 0) << failed.console;
          EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
        } else {
          const pid_t pid = ::fork();
          ASSERT_GE(pid, 0);
          if (pid == 0) {
            new_only(dir, "LOG", &plan);
            ::_exit(0);  // the kill did not come
          }
          int wstatus = 0;
          ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
          ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL) << wstatus;
        }
        RunResult again = new_only(dir, "LOG");
        ASSERT_EQ(again.status, 0) << again.console;
        EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), expected);
        EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
      }
    }
  }
}

// The binary itself, killed at random moments of --new-only runs on a log
// that grows between them: whatever each kill left, the runs after it count
// every line exactly once.
TEST(NewOnly, RunsKilledAtRandomLeaveEveryLineCountedOnce) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  std::string log;
  int killed = 0;
  for (int round = 0; round < 12; ++round) {
    log += kLog;
    for (int k = 0; k < 3000; ++k) log += "A LINE THAT COUNTS NOTHING\r\n";  // a longer run
    dir.write("LOG", log);
    testing::ChildRun child = testing::start_child(
        dir, {"--new-only", "LOG"}, testing::ChildInput::kEmpty, testing::ChildOutput::kPipe);
    ASSERT_GE(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    if (round % 3 != 2) ::kill(child.pid, SIGKILL);
    testing::ChildResult result = testing::finish_child(child);
    if (result.signalled) {
      ++killed;
    } else {
      ASSERT_TRUE(result.exited) << result.output;
      ASSERT_EQ(result.status, 0) << result.output;
    }
  }
  ASSERT_EQ(new_only(dir, "LOG").status, 0);
  EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({log})) << killed << " killed";
}

#endif  // _WIN32

}  // namespace
}  // namespace quillbox
