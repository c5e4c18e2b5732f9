/*
 * Builds the stops shared by the steps of a run, pairing an exit status with its console lines.
 * Most functions only return the stop and leave the throw to the caller; stop_unless_listed()
 * throws by itself. A busy file gets the same wording whether opening or reading it failed,
 * because both paths hand EBUSY to in_use().
 */
#include "common/run_stop.h"

#include <cerrno>
#include <cstring>

namespace quillbox {

// A const at namespace scope is private to its file by default; the extern declarations in the
// header make these two visible elsewhere.
const char kStoreNotChanged[] = "QUILLBOX.DAT was not changed: this callers log may be run again.";
const char kStoreChanged[] =
    "QUILLBOX.DAT was changed: its totals hold this callers log; do not run it again.";

RunStop in_use(const std::string& file) {
  return RunStop{kExitIoError,
                 {"(" + file + ") is in use by another program: close it and run again."}};
}

RunStop cannot_open(const std::string& file, int error) {
  if (error == EBUSY) return in_use(file);
  return RunStop{kExitIoError, {"Cannot open (" + file + "): " + std::strerror(error) + "."}};
}

RunStop cannot_read(const std::string& file, int error) {
  if (error == EBUSY) return in_use(file);
  return RunStop{kExitIoError, {"Cannot read (" + file + "): " + std::strerror(error) + "."}};
}

namespace {

const char* what_it_is(FileType type) {
  switch (type) {
    case FileType::kDirectory:
      return "a directory";
    case FileType::kPipe:
      return "a named pipe";
    case FileType::kCharacterDevice:
      return "a character device";
    case FileType::kBlockDevice:
      return "a block device";
    case FileType::kSocket:
      return "a socket";
    default:
      return "a special file";
  }
}

}  // namespace

// The file type is looked at only for kNotRegular. Any code other than that and kRead is worded as
// a failed open, so a new status code lands there unless it gets its own case.
RunStop cannot_use(const std::string& file, const Status& status) {
  if (status.code == StatusCode::kNotRegular) {
    return RunStop{kExitIoError,
                   {"(" + file + ") is " + what_it_is(status.type) +
                    ", not a regular file, so it is refused."}};
  }
  if (status.code == StatusCode::kRead) return cannot_read(file, status.error);
  return cannot_open(file, status.error);
}

RunStop cannot_read_directory(const std::string& directory, int error) {
  return RunStop{kExitIoError,
                 {"Cannot read the directory (" + directory + "): " + std::strerror(error) + "."}};
}

void stop_unless_listed(const Status& listing) {
  if (!listing.ok()) throw cannot_read_directory(listing.path, listing.error);
}

RunStop input_past_end(const std::string& file, long record_line) {
  // The status is 65, and the false keeps the message free of beeps.
  RunStop stop{kExitDataError, {"Input past end of file"}, false};
  stop.lines.push_back("(" + file + " ends inside the record that begins at line " +
                       std::to_string(record_line) + ")");
  return stop;
}

RunStop line_too_long(const std::string& file) {
  return RunStop{kExitDataError,
                 {"(" + file + ") holds a line longer than 32767 characters, so it is damaged."}};
}

}  // namespace quillbox
