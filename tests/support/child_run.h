// Test support: the built program run as a child process whose standard
// input and output are set up as a hostile or careless caller leaves them:
// closed, a directory, a write-only descriptor, a pipe whose reader has
// gone, a device that is always full.
//
// start_child() starts QUILLBOX_BINARY in `dir` with NO_COLOR removed from
// its environment. finish_child() collects what is left of its output and
// waits for it; a child still running after `timeout_ms` without output is
// killed, so a test that hangs fails instead of blocking the suite.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace quillbox::testing {

enum class ChildInput {
  kEmpty,      // a file with nothing in it
  kClosed,     // descriptor 0 not open at all
  kDirectory,  // the run's own directory, opened for reading
  kWriteOnly,  // a file opened for writing only, as nohup leaves it
};

enum class ChildOutput {
  kPipe,              // a pipe the test reads
  kPipeClosedAtOnce,  // a pipe whose reading end is closed before the child starts
  kDevFull,           // /dev/full: every write fails with ENOSPC
  kClosed,            // descriptor 1 not open at all
};

struct ChildRun {
  pid_t pid = -1;
  int out = -1;  // the reading end of the output pipe (ChildOutput::kPipe)
  int timeout_ms = 10000;
};

struct ChildResult {
  bool exited = false;  // it ended by exit(); `status` is the exit status
  int status = -1;
  bool signalled = false;
  int signal = 0;
  bool timed_out = false;
  std::string output;  // what it wrote to the pipe (kPipe only)
};

ChildRun start_child(const TempDir& dir, const std::vector<std::string>& arguments,
                     ChildInput input, ChildOutput output);

// Reads the child's output pipe into `output` until it holds `text` or
// `timeout_ms` pass; true when it does.
bool read_child_until(ChildRun& run, const std::string& text, int timeout_ms, std::string& output);

// Reads the rest of the output (after what `so_far` holds) and waits for the
// child to end.
ChildResult finish_child(ChildRun& run, std::string so_far = {});

ChildResult run_child(const TempDir& dir, const std::vector<std::string>& arguments,
                      ChildInput input, ChildOutput output);

// The pieces every child of the tests uses: in the child, the program itself
// with `arguments`; in the parent, how the child `pid` ended.
[[noreturn]] void exec_quillbox(const std::vector<std::string>& arguments);
void wait_for_child(pid_t pid, bool& exited, int& status, bool& signalled, int& signal);

}  // namespace quillbox::testing
