#include "toolkit/run_stop.h"

namespace quillbox {

RunStop input_past_end(const std::string& file, long record_line, const std::string& what_stays) {
  RunStop stop{kExitDataError, {"Input past end of file"}, false};
  stop.lines.push_back("(" + file + " ends inside the record that begins at line " +
                       std::to_string(record_line) + "; " + what_stays + ")");
  return stop;
}

}  // namespace quillbox
