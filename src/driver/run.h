// The run driver: one pass over one callers log, from the banner to
// "Program Completed!".
//
// Everything the run takes from the outside comes in RunEnv: the console
// stream, the keyboard stream, today's date and the directory the run works
// in (the BBS directory: QUILLBOX.DAT, .TXT, .ANS and relative names are
// taken from it). So a test can run a whole run in-process, in a temporary
// directory, with real files. The driver catches RunStop, prints its message
// and returns its exit status; it returns 0 on normal completion. No
// exception of any other kind leaves it either: running out of memory and
// any unexpected failure stop the run with a message and status 70, and, as
// at every end of the run, its temporary files are removed.
//
// A console that cannot be written changes nothing of this: the run goes
// on, and at its end one line on standard error says the console failed.
//
// From step 2 to its end a run holds the lock of the BBS directory, so runs
// on one store take turns. Its new files replace the old ones only when all
// of them are complete, the store last: a run that fails leaves QUILLBOX.DAT
// as it was.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "platform/clock.h"
#include "platform/fault_plan.h"

namespace quillbox {

struct RunEnv {
  std::ostream* console = nullptr;   // the operator's console (standard output)
  bool colour = false;               // write colour sequences to it
  bool console_attributes = false;   // colours through the Windows console's attributes instead
  bool bell = false;                 // write BEL to it (it is a terminal)
  std::istream* keyboard = nullptr;  // answers at the prompts, one line each
  bool echo_answers = false;         // the console does not show what is typed: echo it
  Clock clock;                       // today's date
  std::string directory = ".";       // the BBS directory the run works in
  int lock_wait_ms = 60000;          // how long to wait for another run to finish
  FaultPlan* faults = nullptr;       // faults injected into file writing (tests only)
};

// Runs the whole pass and returns the exit status. A command line asking for
// help or the version (command_line.h) prints just that text and returns 0.
int run_quillbox(const std::vector<std::string>& arguments, RunEnv& env);

}  // namespace quillbox
