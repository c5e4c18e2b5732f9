// Faults to inject into the file writer, for tests.
//
// Each trigger names the call that is to fail, counting from 1 over the run
// (0: never). The writer counts its calls in the fields below them and, when
// a count reaches its trigger, makes that call fail with `error` as the
// system's reason, or, for a short write, take only part of what it was
// given (which the writer must cope with, as with any short write). With
// `kill` set the process is killed there instead, as a power cut or a kill
// -9 would end it at that moment (tests run such a run in a child process).
#pragma once

#include <cerrno>

namespace quillbox {

struct FaultPlan {
  int fail_create = 0;  // creating a temporary file
  int fail_write = 0;   // one write call
  int short_write = 0;  // one write call takes half of its bytes (at least 1)
  int fail_fsync = 0;   // flushing a file or a directory to disk
  int fail_rename = 0;  // putting a new file in place of the old one
  int error = EIO;
  bool kill = false;  // end the process at the call instead of failing it

  int creates = 0;
  int writes = 0;
  int fsyncs = 0;
  int renames = 0;
};

}  // namespace quillbox
