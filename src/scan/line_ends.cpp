#include "scan/line_ends.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/block_file.h"
#include "platform/os.h"
#include "platform/read_file.h"
#include "toolkit/text.h"

namespace quillbox {

LineEnds line_ends_of(int fd) {
  if (fd < 0 || block_file_size(fd) < 0) return LineEnds::kDos;
  std::vector<char> block(1 << 16);
  bool lf = false;
  for (std::int64_t at = 0;;) {
    long n = block_file_read(fd, block.data(), block.size(), at);
    if (n < 0) return LineEnds::kUnreadable;
    if (n == 0) break;
    const char* begin = block.data();
    const char* end = begin + n;
    const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == 26; });
    lf = lf || std::find(begin, stop, '\n') != stop;
    if (stop != end) {
      if (*stop == '\r') return LineEnds::kDos;
      break;  // Ctrl-Z: the end of the text
    }
    at += n;
  }
  return lf ? LineEnds::kLfAlone : LineEnds::kDos;
}

std::vector<std::string> lf_alone_lines(const std::string& shown_name) {
  return {"The lines of (" + shown_name + ") end in LF alone, without CR.",
          "Convert it to CR LF line ends, for example with unix2dos."};
}

RunStop with_line_end_hint(RunStop stop, int fd, const std::string& shown_name) {
  if (line_ends_of(fd) == LineEnds::kLfAlone) {
    for (std::string& line : lf_alone_lines(shown_name)) stop.lines.push_back(std::move(line));
  }
  return stop;
}

LogLineEnds log_line_ends(int fd, const std::string& shown_name, std::uint64_t begin,
                          std::uint64_t end) {
  LogLineEnds ends;
  ends.text_end = end;
  std::vector<char> block(1 << 20);
  // The last byte before the block that is not a NUL; none at `begin`,
  // where a line starts.
  char last = '\0';
  std::uint64_t line = 1;
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
    const long n = block_file_read(fd, block.data(), want, static_cast<std::int64_t>(at));
    if (n < 0) throw cannot_read(shown_name, errno);
    if (n == 0) throw cannot_read(shown_name, EIO);  // the log shrank under the run
    const char* bytes = block.data();
    const auto size = static_cast<std::size_t>(n);
    const char* stop = static_cast<const char*>(std::memchr(bytes, '\x1a', size));
    const std::size_t text = stop != nullptr ? static_cast<std::size_t>(stop - bytes) : size;
    // Each LF, and the byte before it that is not a NUL.
    for (std::size_t from = 0; from < text;) {
      const char* lf = static_cast<const char*>(std::memchr(bytes + from, '\n', text - from));
      if (lf == nullptr) break;
      const std::size_t i = static_cast<std::size_t>(lf - bytes);
      std::size_t k = i;
      while (k > 0 && bytes[k - 1] == '\0') --k;
      const char before = k > 0 ? bytes[k - 1] : last;
      if (before != '\r') {
        ends.stray_lf = true;
        ends.lf_offset = at + i;
        ends.lf_line = line;
        return ends;
      }
      ++line;
      from = i + 1;
    }
    for (std::size_t k = text; k > 0; --k) {
      if (bytes[k - 1] != '\0') {
        last = bytes[k - 1];
        break;
      }
    }
    if (stop != nullptr) {
      ends.ctrl_z = true;
      ends.text_end = at + text + 1;
      return ends;
    }
    at += size;
  }
  return ends;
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
