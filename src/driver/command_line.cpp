#include "driver/command_line.h"

#include "toolkit/text.h"

#ifndef QUILLBOX_VERSION
#error "QUILLBOX_VERSION is set by CMakeLists.txt"
#endif

namespace quillbox {

std::string log_name_from_arguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line.push_back(' ');
    line += arguments[i];
  }
  return to_capitals(trim_leading_blanks(line));
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  static constexpr std::string_view kNewOnly = "--NEW-ONLY";
  CommandLine line;
  line.log_name = log_name_from_arguments(arguments);
  std::string_view name = line.log_name;
  if (name == "--HELP" || name == "-H" || name == "-?" || name == "/?") {
    line.request = Request::kHelp;
    line.log_name.clear();
  } else if (name == "--VERSION") {
    line.request = Request::kVersion;
    line.log_name.clear();
  } else if (name.substr(0, kNewOnly.size()) == kNewOnly &&
             (name.size() == kNewOnly.size() || name[kNewOnly.size()] == ' ')) {
    line.new_only = true;
    line.log_name = std::string(trim_leading_blanks(name.substr(kNewOnly.size())));
  }
  return line;
}

std::string_view program_version() { return QUILLBOX_VERSION; }

std::string help_text() {
  return "usage: quillbox [--new-only] callers-log\n"
         "Counts the conference joins and messages left in a BBS callers log, adds\n"
         "them to the running totals in QUILLBOX.DAT (made from CNAMES on the first\n"
         "run) and writes the conference activity report to QUILLBOX.TXT and\n"
         "QUILLBOX.ANS, all in the current directory. With --new-only, only what\n"
         "was added to the log since it was last counted is counted.\n"
#ifdef _WIN32
         // Windows has no man pages: the zip holds README.TXT beside the program.
         "Exit statuses, files and the log lines that count: README.TXT\n";
#else
         "Exit statuses, files and the log lines that count: man quillbox\n";
#endif
}

std::string version_line() { return "quillbox " + std::string(program_version()) + "\n"; }

}  // namespace quillbox
