/*
 * Words line-end trouble for the operator, either as a hint added to a stop made elsewhere or as a
 * stop of its own. Both advise converting to CR LF.
 */
#include "common/line_end_words.h"

#include "common/text.h"

namespace quillbox {

std::vector<std::string> lf_alone_lines(const std::string& shown_name) {
  return {"The lines of (" + shown_name + ") end in LF alone, without CR.",
          "Convert it to CR LF line ends, for example with unix2dos."};
}

RunStop with_line_end_hint(RunStop stop, int fd, const std::string& shown_name) {
  if (line_ends_of(fd) == LineEnds::kLfAlone) {
    // The hint follows the stop's own lines, so the cause is printed first; status and beep stay
    // as they were.
    for (std::string& line : lf_alone_lines(shown_name)) stop.lines.push_back(std::move(line));
  }
  return stop;
}

void refuse_stray_lf(const LogLineEnds& ends, const std::string& shown_name, bool new_part) {
  if (!ends.stray_lf) return;
  const std::string where = "line " + grouped_number(ends.lf_line) +
                            (new_part ? " of the part added since the last run" : "") +
                            " (byte offset " + grouped_number(ends.lf_offset) + ")";
  throw RunStop{
      kExitDataError,
      {"The callers log (" + shown_name + ") holds a line that ends in LF alone, without CR,",
       "first at " + where + ": by the DOS line rule it runs into the next line.",
       "Convert such lines to CR LF, for example with unix2dos (in the dos2unix package),",
       "which leaves CR LF lines as they are, and run QUILLBOX again."}};
}

}  // namespace quillbox
