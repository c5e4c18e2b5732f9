// The built program with its standard input and output as a careless or
// hostile caller leaves them: a keyboard that cannot be read stops the run
// as the end of input does; a console that cannot be written never changes
// what happens to the files; a run waiting for another run's lock says so
// while it waits; a transcript in a pipe holds no control characters.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/run_stop.h"
#include "platform/store_lock.h"
#include "support/child_run.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::ChildInput;
using testing::ChildOutput;
using testing::cnames_file;
using testing::crlf;
using testing::Files;
using testing::run_child;
using testing::snapshot;
using testing::TempDir;

const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: GAMES (4) TO ALL"});
const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"});
const char kNoFileWritten[] = "QUILLBOX.DAT was not changed: this callers log may be run again.\n";

void first_run_files(const TempDir& dir) {
  dir.write("CALLER1", kLog);
  dir.write("CNAMES", cnames_file({"", "SALES", "TECH", "CHAT", "GAMES"}));
}

TEST(StandardStreams, AKeyboardThatCannotBeReadStopsTheFirstRunLikeTheEndOfInput) {
  struct Case {
    const char* what;
    ChildInput input;
    const char* message;
  };
  const Case cases[] = {
      {"closed", ChildInput::kClosed, "End of input: no answer came for the question above.\n"},
      {"a directory", ChildInput::kDirectory,
       "Cannot read an answer from standard input: Is a directory.\n"},
      {"write-only", ChildInput::kWriteOnly,
       "Cannot read an answer from standard input: Bad file descriptor.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    first_run_files(dir);
    const Files before = snapshot(dir);
    auto result = run_child(dir, {"CALLER1"}, c.input, ChildOutput::kPipe);
    ASSERT_TRUE(result.exited) << c.what << ": ended by signal " << result.signal;
    EXPECT_EQ(result.status, kExitNoInput) << c.what;
    EXPECT_TRUE(result.output.ends_with(std::string(c.message) + kNoFileWritten)) << c.what << ":\n"
                                                                                  << result.output;
    EXPECT_EQ(snapshot(dir), before) << c.what << ": nothing is written";
  }
}

TEST(StandardStreams, AConsoleThatCannotBeWrittenLeavesTheRunsOutcomeAlone) {
  // The store a run with a working console leaves.
  TempDir reference;
  reference.write("CALLER1", kLog);
  reference.write("QUILLBOX.DAT", kStore);
  auto normal = run_child(reference, {"CALLER1"}, ChildInput::kEmpty, ChildOutput::kPipe);
  ASSERT_EQ(normal.status, 0) << normal.output;
  Files expected = snapshot(reference);
  ASSERT_NE(expected.at("QUILLBOX.DAT"), kStore);
  // The marks name the log's own file, which differs from run to run.
  ASSERT_EQ(expected.erase("QUILLBOX.MRK"), 1u);

  struct Case {
    const char* what;
    ChildOutput output;
  };
  const Case cases[] = {
      {"a pipe closed at once", ChildOutput::kPipeClosedAtOnce},
      {"/dev/full", ChildOutput::kDevFull},
      // No file the run opens may land on descriptor 1 and take the transcript.
      {"closed", ChildOutput::kClosed},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("CALLER1", kLog);
    dir.write("QUILLBOX.DAT", kStore);
    auto result = run_child(dir, {"CALLER1"}, ChildInput::kEmpty, c.output);
    ASSERT_TRUE(result.exited) << c.what << ": ended by signal " << result.signal;
    EXPECT_EQ(result.status, 0) << c.what;
    Files after = snapshot(dir);
    EXPECT_EQ(after.erase("QUILLBOX.MRK"), 1u) << c.what;
    EXPECT_EQ(after, expected) << c.what << ": the store is the new one, whole";
  }
}

TEST(StandardStreams, ARunWaitingForTheLockSaysSoOnceWhileItWaits) {
  TempDir dir;
  dir.write("CALLER1", kLog);
  dir.write("QUILLBOX.DAT", kStore);
  StoreLock held;
  ASSERT_TRUE(lock_store(held, dir.path, 0).ok());
  auto run = testing::start_child(dir, {"CALLER1"}, ChildInput::kEmpty, ChildOutput::kPipe);
  ASSERT_GT(run.pid, 0);
  const std::string so_far = testing::banner_text() +
                             "  1. Scanning (CALLER1) for conference activity.\n"
                             "QUILLBOX.DAT is in use by another run; waiting up to 60 seconds.\n";
  std::string output;
  // The banner comes at once; the waiting line about a second later.
  ASSERT_TRUE(read_child_until(run, testing::banner_text(), 10000, output)) << output;
  ASSERT_TRUE(read_child_until(run, so_far, 2000, output)) << output;
  EXPECT_EQ(output, so_far) << "nothing more while the lock is held";
  unlock_store(held);
  auto result = finish_child(run, output);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(result.output.starts_with(so_far + "\n  2. Reading (QUILLBOX.DAT)")) << result.output;
  EXPECT_TRUE(result.output.ends_with("Program Completed!\n")) << result.output;
  EXPECT_NE(dir.read("QUILLBOX.DAT"), kStore);
}

TEST(StandardStreams, APipeGetsNoControlCharactersButLineEnds) {
  // Each of these beeps on a terminal: the usage, a first run stopped at its
  // first question by the end of input, a log that is not there.
  TempDir dir;
  dir.write("CALLER1", kLog);
  const std::vector<std::vector<std::string>> command_lines = {{}, {"CALLER1"}, {"NOSUCHLOG"}};
  for (const auto& arguments : command_lines) {
    auto result = run_child(dir, arguments, ChildInput::kEmpty, ChildOutput::kPipe);
    ASSERT_TRUE(result.exited);
    EXPECT_NE(result.status, 0);
    ASSERT_FALSE(result.output.empty());
    auto control = std::find_if(result.output.begin(), result.output.end(), [](char ch) {
      return ch != '\n' && static_cast<unsigned char>(ch) < 32;
    });
    EXPECT_EQ(control, result.output.end()) << "byte " << static_cast<int>(*control) << " at "
                                            << (control - result.output.begin()) << " of:\n"
                                            << result.output;
  }
}

}  // namespace
}  // namespace quillbox
