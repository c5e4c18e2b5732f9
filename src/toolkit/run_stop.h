// The one exception that ends a run early.
//
// Any part of the program that meets a condition the run cannot go on from
// throws RunStop with the exit status and the console lines that explain it.
// The run driver catches it, prints the lines and returns the status; nothing
// else catches it.
#pragma once

#include <string>
#include <vector>

namespace quillbox {

// Exit statuses of a run.
enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 64,         // no callers log named
  kExitDataError = 65,     // malformed input, a refused answer, too many conferences
  kExitNoInput = 66,       // callers log or CNAMES not found, no answer readable at a prompt
  kExitInternal = 70,      // an internal error: no memory left mid-run, an unexpected failure
  kExitToolkit = 71,       // the toolkit could not be made ready
  kExitCantCreate = 73,    // a file could not be created
  kExitIoError = 74,       // a file that exists could not be read or written
  kExitLocked = 75,        // another run holds the store
};

struct RunStop {
  int status;
  std::vector<std::string> lines;  // console lines, printed in order
  bool beep = false;               // frame the lines with a beep before and after
};

// The message of a malformed file: "Input past end of file", then where.
RunStop input_past_end(const std::string& file, long record_line, const std::string& what_stays);

// The message of a file holding a line longer than the longest line
// (32,767 characters) that a text line holds: read on in pieces, it would
// shift every record after it.
RunStop line_too_long(const std::string& file, const std::string& what_stays);

}  // namespace quillbox
