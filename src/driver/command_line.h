// What the command line asks for: a run over a callers log, or the help or
// version text.
//
// The arguments are joined by one blank, blanks at the start skipped and
// a-z turned into capitals; that whole text is the log name, unless it is
// exactly one of the request words (--HELP, -H, -?, /? or --VERSION).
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
  std::string log_name;  // for kRun: in capitals, blanks at its start skipped
};

CommandLine read_command_line(const std::vector<std::string>& arguments);

// The log name the arguments give, by the rule above.
std::string log_name_from_arguments(const std::vector<std::string>& arguments);

// The program's version, "1.1b"; the one place the code takes it from.
std::string_view program_version();

// The help printed for --help: usage, what the program does, where to read on.
std::string help_text();

// "quillbox 1.1b" and a line end.
std::string version_line();

}  // namespace quillbox
