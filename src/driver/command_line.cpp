/*
 * Turns the program's arguments into a request and, for a run, a log name with its two options,
 * and words the usage, help and version texts. The arguments become one line kept twice, as typed
 * and in capitals: options are matched on the capitals and quoted back from the typed text.
 * Parsing refuses nothing, so a misplaced option stays in the log name until
 * misused_option_lines() explains it.
 */
#include "driver/command_line.h"

#include "common/text.h"

#ifndef QUILLBOX_VERSION
#error "QUILLBOX_VERSION is set by CMakeLists.txt"
#endif

namespace quillbox {

namespace {

constexpr std::string_view kNewOnly = "--NEW-ONLY";
constexpr std::string_view kStoreAsIs = "--STORE-AS-IS";

// Expects capitals, so "-h" matches only once the caller has converted it.
bool is_help_word(std::string_view word) {
  return word == "--HELP" || word == "-H" || word == "-?" || word == "/?";
}

// One of the words the command line knows as options, in capitals.
bool is_option_word(std::string_view word) {
  return is_help_word(word) || word == "--VERSION" || word == kNewOnly || word == kStoreAsIs;
}

// The arguments joined by one blank, blanks at the start skipped.
std::string joined_arguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A log name with blanks that the shell split in two is put together again here.
    if (i > 0) line.push_back(' ');
    line += arguments[i];
  }
  return std::string(trim_leading_blanks(line));
}

// The text up to the first blank.
std::string_view first_word(std::string_view text) { return text.substr(0, text.find(' ')); }

}  // namespace

std::string log_name_from_arguments(const std::vector<std::string>& arguments) {
  return to_capitals(joined_arguments(arguments));
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  line.typed = joined_arguments(arguments);
  // Both texts come from the same joined line and capitals keep its length, so an offset found in
  // log_name also fits typed.
  line.log_name = log_name_from_arguments(arguments);
  std::string_view name = line.log_name;
  // The whole line is compared, so "--help X" does not match and stays a log name.
  if (is_help_word(name)) {
    line.request = Request::kHelp;
    line.log_name.clear();
    line.typed.clear();
  } else if (name == "--VERSION") {
    line.request = Request::kVersion;
    line.log_name.clear();
    line.typed.clear();
  } else {
    // The options --NEW-ONLY and --STORE-AS-IS, each once, in either order;
    // the second means the first too.
    for (bool taken = true; taken;) {
      taken = false;
      for (std::string_view option : {kNewOnly, kStoreAsIs}) {
        bool& flag = option == kNewOnly ? line.new_only : line.store_as_is;
        // An option already taken is left in place: in "--new-only --new-only X" the second one
        // stays at the front of the log name, where misused_option_lines() finds it.
        if (flag || first_word(line.log_name) != option) continue;
        flag = true;
        taken = true;
        line.typed =
            std::string(trim_leading_blanks(std::string_view(line.typed).substr(option.size())));
        line.log_name = to_capitals(line.typed);
      }
    }
    // Set only after the loop: set earlier, it would make "--store-as-is --new-only X" look like a
    // repeated option and leave "--NEW-ONLY X" as the log name.
    if (line.store_as_is) line.new_only = true;
  }
  return line;
}

std::vector<std::string> misused_option_lines(const CommandLine& line) {
  const std::string_view name = line.log_name;
  const std::string_view typed = first_word(line.typed);
  const std::string word = "(" + std::string(typed) + ")";
  std::vector<std::string> lines;
  if (name.starts_with('-')) {
    const std::string_view first = first_word(name);
    if (is_help_word(first) || first == "--VERSION") {
      lines.push_back("The option " + word + " is given alone, without a log name.");
    } else if (first == kNewOnly || first == kStoreAsIs) {
      lines.push_back("The option " + word + " is given once, before the log name.");
    } else {
      lines.push_back("Unknown option " + word + ".");
    }
  } else {
    // A later word that is an option: the operator put it after the name.
    for (std::size_t at = name.find(' '); at != std::string_view::npos;
         at = name.find(' ', at + 1)) {
      // Two blanks in a row give an empty word here, which is no option, so the search goes on.
      const std::string_view later = first_word(name.substr(at + 1));
      if (!is_option_word(later)) continue;
      // For "caller1 --new-only" the blank is at 7, so 10 characters from 8 on give the option as
      // typed.
      const std::string option(line.typed.substr(at + 1, later.size()));
      lines.push_back("Options go before the log name: (" + option + ") came after (" +
                      std::string(name.substr(0, at)) + ").");
      break;
    }
  }
  // An empty result tells the caller that the log is simply missing, so the usage lines must not
  // be added then.
  if (lines.empty()) return lines;
  for (std::string& usage : usage_lines()) lines.push_back(std::move(usage));
  return lines;
}

std::vector<std::string> usage_lines() {
  return {"usage: quillbox [--new-only] [--store-as-is] callers-log",
          "       quillbox --help | --version"};
}

std::string_view program_version() { return QUILLBOX_VERSION; }

std::string help_text() {
  std::string text;
  // The usage lines carry no line ends because a stop prints them line by line; plain text needs
  // them added.
  for (const std::string& line : usage_lines()) text += line + "\n";
  return text +
         "Counts the conference joins and messages left in a BBS callers log, adds\n"
         "them to the running totals in QUILLBOX.DAT (made from CNAMES on the first\n"
         "run) and writes the conference activity report to QUILLBOX.TXT and\n"
         "QUILLBOX.ANS, all in the current directory. With --new-only, only what\n"
         "was added to the log since it was last counted is counted; with\n"
         "--store-as-is too, QUILLBOX.DAT is taken as right as it is after an edit\n"
         "or a restore, every log counted up to its marks in QUILLBOX.MRK.\n"
#ifdef _WIN32
         // Windows has no man pages: the zip holds README.TXT beside the program.
         "Exit statuses, files and the log lines that count: README.TXT\n";
#else
         "Exit statuses, files and the log lines that count: man quillbox\n";
#endif
}

std::string version_line() { return "quillbox " + std::string(program_version()) + "\n"; }

}  // namespace quillbox
