// Every file-writing call of a whole run failing in turn: each create, each
// write, each flush and each rename, as a clean run counts them, and each
// write taking only part of its bytes. After every failure each of the run's
// files is its old self or its new self, never a mixture; the message says
// whether the store changed; no temporary file stays; and a run that changed
// nothing can simply be repeated, which then gives exactly the clean run's
// files.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "platform/fault_plan.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::check_old_or_new;
using testing::cnames_file;
using testing::crlf;
using testing::Files;
using testing::marks_without_files;
using testing::run_in;
using testing::RunOptions;
using testing::snapshot;
using testing::temp_files;
using testing::TempDir;

const char kChanged[] =
    "QUILLBOX.DAT was changed: its totals hold this callers log; do not run it again.";
const char kNotChanged[] = "QUILLBOX.DAT was not changed: this callers log may be run again.";

const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL",
                               "MESSAGE LEFT: ROOM 7 (7) TO ALL"});

// A store whose new content, and each report of it, is more than one write
// call of the writer (64 KiB): few conferences, with long names.
std::string big_store() {
  std::vector<std::string> lines = {"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"};
  for (int i = 0; i < 40; ++i) {
    lines.push_back("ROOM " + std::string(1700, 'R') + " (" + std::to_string(i) + ")");
    lines.push_back(" " + std::to_string(i));
    lines.push_back(" 1");
  }
  return crlf(lines);
}

struct Scenario {
  const char* what;
  bool first_run;
};

void prepare(const TempDir& dir, const Scenario& s) {
  dir.write("LOG", kLog);
  if (s.first_run) {
    dir.write("CNAMES", cnames_file({"Main", "Sales", "Games"}));
  } else {
    dir.write("QUILLBOX.DAT", big_store());
  }
}

RunOptions options_for(const Scenario& s, FaultPlan* plan) {
  RunOptions options;
  options.faults = plan;
  if (s.first_run) options.keyboard = "My BBS\n\n";
  return options;
}

struct Call {
  const char* name;
  int FaultPlan::*trigger;
  int FaultPlan::*count;
  int error;
  int status;  // the exit status of its failure; 0 for a short write
};

const Call kCalls[] = {
    {"create", &FaultPlan::fail_create, &FaultPlan::creates, EACCES, kExitCantCreate},
    {"write", &FaultPlan::fail_write, &FaultPlan::writes, ENOSPC, kExitIoError},
    {"short write", &FaultPlan::short_write, &FaultPlan::writes, 0, kExitOk},
    {"flush", &FaultPlan::fail_fsync, &FaultPlan::fsyncs, EIO, kExitIoError},
    {"rename", &FaultPlan::fail_rename, &FaultPlan::renames, EXDEV, kExitIoError},
};

class EveryFileCall : public ::testing::TestWithParam<Scenario> {};
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.what; }

TEST_P(EveryFileCall, FailingInTurnLeavesEachFileOldOrNew) {
  const Scenario& s = GetParam();

  // A clean run, counting its calls: what is there before and after it.
  TempDir clean;
  prepare(clean, s);
  const Files old_files = marks_without_files(snapshot(clean));
  FaultPlan counted;
  ASSERT_EQ(run_in(clean, {"LOG"}, options_for(s, &counted)).status, 0);
  const Files new_files = marks_without_files(snapshot(clean));
  ASSERT_NE(old_files, new_files);
  ASSERT_GE(counted.creates, 1);
  ASSERT_GE(counted.writes, s.first_run ? 1 : 2);  // the big store takes several
  ASSERT_GE(counted.fsyncs, 2);                    // the file and its directory
  ASSERT_GE(counted.renames, 1);

  int points = 0;
  for (const Call& call : kCalls) {
    for (int n = 1; n <= counted.*(call.count); ++n, ++points) {
      SCOPED_TRACE(std::string(call.name) + " " + std::to_string(n));
      TempDir dir;
      prepare(dir, s);
      FaultPlan plan;
      plan.*(call.trigger) = n;
      plan.error = call.error;
      auto result = run_in(dir, {"LOG"}, options_for(s, &plan));
      const Files after = marks_without_files(snapshot(dir));
      EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
      check_old_or_new(after, old_files, new_files);
      const bool store_new = after.count("QUILLBOX.DAT") != 0 &&
                             after.at("QUILLBOX.DAT") == new_files.at("QUILLBOX.DAT");
      if (call.status == kExitOk) {
        EXPECT_EQ(result.status, 0) << result.console;
        EXPECT_EQ(after, new_files);
        continue;
      }
      EXPECT_EQ(result.status, call.status) << result.console;
      EXPECT_EQ(result.console.find("Program Completed!"), std::string::npos);
      EXPECT_NE(
          result.console.find(std::string("\n") + (store_new ? kChanged : kNotChanged) + "\n"),
          std::string::npos)
          << result.console;
      if (store_new) continue;
      // Nothing was counted, so the same log is run again, without faults.
      auto again = run_in(dir, {"LOG"}, options_for(s, nullptr));
      EXPECT_EQ(again.status, 0) << again.console;
      EXPECT_EQ(marks_without_files(snapshot(dir)), new_files);
    }
  }
  ::testing::Test::RecordProperty("fault_points", points);
}

INSTANTIATE_TEST_SUITE_P(Runs, EveryFileCall,
                         ::testing::Values(Scenario{"LaterRun", false}, Scenario{"FirstRun", true}),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace quillbox
