// What the command line asks for: a run over a callers log, or the help or
// version text.
//
// The arguments are joined by one blank, blanks at the start skipped and
// a-z turned into capitals. When that whole text is exactly one of the
// request words (--HELP, -H, -?, /? or --VERSION), it asks for the help or
// the version. When it begins with the option --NEW-ONLY (in any letter
// case) followed by a blank or by nothing, the run counts only what is new
// in the log, and the rest, blanks at its start skipped, is the log name.
// The option --STORE-AS-IS may come there too (before or after --NEW-ONLY,
// and meaning it): QUILLBOX.DAT is right as it is, every log counted up to
// its marks (driver/run_marks.h). Otherwise the whole of it is the log name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

enum class Request {
  kRun,      // scan the log named by log_name (empty: none was named)
  kHelp,     // print help_text() and end with status 0
  kVersion,  // print version_line() and end with status 0
};

struct CommandLine {
  Request request = Request::kRun;
  bool new_only = false;
  bool store_as_is = false;  // the marks belong to QUILLBOX.DAT as it is
  std::string log_name;      // for kRun: in capitals, blanks at its start skipped
};

CommandLine read_command_line(const std::vector<std::string>& arguments);

// The arguments joined by one blank, blanks at the start skipped, a-z
// turned into capitals.
std::string log_name_from_arguments(const std::vector<std::string>& arguments);

// The program's version, "1.1b"; the one place the code takes it from.
std::string_view program_version();

// The help printed for --help: usage, what the program does, where to read on.
std::string help_text();

// "quillbox 1.1b" and a line end.
std::string version_line();

}  // namespace quillbox
