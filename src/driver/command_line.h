// What the command line asks for.
//
// The arguments are joined by one blank, blanks at the start skipped and
// a-z turned into capitals. When that begins with the option --NEW-ONLY (in
// any letter case) followed by a blank or by nothing, the run counts only
// what is new in the log, and the rest, blanks at its start skipped, is the
// log name. Otherwise the whole of it is the log name.
#pragma once

#include <string>
#include <vector>

namespace quillbox {

struct CommandLine {
  bool new_only = false;
  std::string log_name;
};

CommandLine read_command_line(const std::vector<std::string>& arguments);

}  // namespace quillbox
