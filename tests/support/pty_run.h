// Test support: the built program run on a pseudo-terminal, as an operator
// at a terminal runs it.
//
// run_on_pty() starts QUILLBOX_BINARY in `dir` with its standard input and
// output on a new pseudo-terminal (or, with `output_to_pipe`, its standard
// output on a pipe while standard input stays on the terminal), NO_COLOR
// removed from its environment and `environment` ("NAME=value") added. It
// collects everything the program writes until it ends. The terminal's line
// discipline turns each "\n" into "\r\n" on the way out.
//
// start_on_pty() and finish_on_pty() are the two halves of run_on_pty(), so
// that a test can act while the program runs (send it a signal, say); output
// is read only in finish_on_pty(). Reading stops after `timeout_ms` without
// output, and the program is then killed: a test that hangs fails instead of
// blocking the suite.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace quillbox::testing {

struct PtyResult {
  std::string output;   // what the program wrote to standard output
  bool exited = false;  // it ended by exit(); `status` is the exit status
  int status = -1;
  bool signalled = false;  // it ended by a signal; `signal` is its number
  int signal = 0;
  bool timed_out = false;  // it was killed after `timeout_ms` of silence
};

struct PtyOptions {
  std::vector<std::string> environment;
  bool output_to_pipe = false;
  std::string keyboard;  // typed at the terminal once the program runs
  int timeout_ms = 10000;
};

struct PtyRun {
  pid_t pid = -1;
  int master = -1;     // the terminal's controlling side
  int pipe_read = -1;  // standard output when it goes to a pipe
  int timeout_ms = 10000;
};
PtyRun start_on_pty(const TempDir& dir, const std::vector<std::string>& arguments,
                    const PtyOptions& options = {});
PtyResult finish_on_pty(PtyRun& run);

// Both halves at once.
PtyResult run_on_pty(const TempDir& dir, const std::vector<std::string>& arguments,
                     const PtyOptions& options = {});

// `text` with every ESC "[" ... final-letter sequence taken out.
std::string without_sgr(const std::string& text);

}  // namespace quillbox::testing
