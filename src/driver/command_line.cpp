#include "driver/command_line.h"

#include <string_view>

#include "driver/run.h"
#include "toolkit/text.h"

namespace quillbox {

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  static constexpr std::string_view kNewOnly = "--NEW-ONLY";
  CommandLine line;
  line.log_name = log_name_from_arguments(arguments);
  std::string_view name = line.log_name;
  if (name.substr(0, kNewOnly.size()) == kNewOnly &&
      (name.size() == kNewOnly.size() || name[kNewOnly.size()] == ' ')) {
    line.new_only = true;
    line.log_name = std::string(trim_leading_blanks(name.substr(kNewOnly.size())));
  }
  return line;
}

}  // namespace quillbox
