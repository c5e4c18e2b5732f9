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
//
// A log name that names no file may be an option used wrongly instead:
// misused_option_lines() tells which, from the command line alone; the run
// asks it only once the file probe has found nothing, so a file that really
// has such a name is still the log.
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
  std::string typed;         // for kRun: log_name as typed, before the capitals
};

CommandLine read_command_line(const std::vector<std::string>& arguments);

// The arguments joined by one blank, blanks at the start skipped, a-z
// turned into capitals.
std::string log_name_from_arguments(const std::vector<std::string>& arguments);

// For a run whose log name names no file: the lines that say how an option
// was misused, followed by usage_lines(), or none when the name is simply a
// log that is not there. A name whose first word begins with "-" is an
// unknown option, or an option that is not given so (--help or --version
// with more after it, --new-only or --store-as-is twice); a later word that is one of the
// options says that options go before the log's name.
std::vector<std::string> misused_option_lines(const CommandLine& line);

// "usage: quillbox [--new-only] [--store-as-is] callers-log" and the line for --help and
// --version, as the help and a misused option show them.
std::vector<std::string> usage_lines();

// The program's version, "1.1b"; the one place the code takes it from.
std::string_view program_version();

// The help printed for --help: usage, what the program does, where to read on.
std::string help_text();

// "quillbox 1.1b" and a line end.
std::string version_line();

}  // namespace quillbox
