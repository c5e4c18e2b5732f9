// The one exception that ends a run early.
//
// Any part of the program that meets a condition the run cannot go on from
// throws RunStop with the exit status and the console lines that explain it.
// The run driver catches it, prints the lines and returns the status; nothing
// else catches it.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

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
  kExitNoPermission = 77,  // root in a directory it must not trust
};

struct RunStop {
  int status;
  std::vector<std::string> lines;  // console lines, printed in order
  bool beep = false;               // frame the lines with a beep before and after
};

// What became of the totals: the last line of every stop from step 1 on.
// Until the new store is put in place the old one stands...
extern const char kStoreNotChanged[];
// ...and once it is, the log is counted in it.
extern const char kStoreChanged[];

// The stop for a file that another program holds (EBUSY: on Windows, a
// sharing or lock violation that outlasted the wait), 74: "(NAME) is in use
// by another program: close it and run again.".
RunStop in_use(const std::string& file);

// The stops for a file that exists but cannot be opened, or read, for the
// system's reason `error` (74): "Cannot open (NAME): reason." and "Cannot
// read (NAME): reason."; a file in use is in_use().
RunStop cannot_open(const std::string& file, int error);
RunStop cannot_read(const std::string& file, int error);
// The stop for a file that could not be opened or read as the platform's
// `status` says (74): cannot_open() or cannot_read(), or, for a file that is
// not of a kind the run reads, "(NAME) is a named pipe, not a regular file,
// so it is refused." naming what it is.
RunStop cannot_use(const std::string& file, const Status& status);
// The stop for a directory that is there but cannot be read to its end (74):
// "Cannot read the directory (PATH): reason.".
RunStop cannot_read_directory(const std::string& directory, int error);
// Throws that stop when a file lookup's `listing` says a directory could not
// be read, so that "not found" is only ever said of a name that is not there.
void stop_unless_listed(const Status& listing);

// The message of a malformed file: "Input past end of file", then where.
RunStop input_past_end(const std::string& file, long record_line);

// The message of a file holding a line longer than the longest line
// (32,767 characters) that a text line holds: read on in pieces, it would
// shift every record after it.
RunStop line_too_long(const std::string& file);

}  // namespace quillbox
