/*
 * Both functions only build a RunStop and return it; throwing it is left to the caller.
 */
#include "toolkit/run_stop.h"

namespace quillbox {

RunStop input_past_end(const std::string& file, long record_line, const std::string& what_stays) {
  RunStop stop{kExitDataError, {"Input past end of file"}, false};
  // The parenthesis closes the line, so what_stays needs no period here; line_too_long() adds one
  // itself.
  stop.lines.push_back("(" + file + " ends inside the record that begins at line " +
                       std::to_string(record_line) + "; " + what_stays + ")");
  return stop;
}

RunStop line_too_long(const std::string& file, const std::string& what_stays) {
  return RunStop{kExitDataError,
                 {"(" + file + ") holds a line longer than 32767 characters, so it is damaged;",
                  what_stays + "."}};
}

}  // namespace quillbox
