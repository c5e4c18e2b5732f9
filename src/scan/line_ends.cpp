#include "scan/line_ends.h"

#include <algorithm>
#include <cerrno>

#include "platform/block_file.h"
#include "platform/os.h"
#include "platform/read_file.h"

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

void refuse_lf_alone_log(const std::string& path, const std::string& shown_name) {
  // Opening a pipe whose writer has gone would wait for the next one.
  if (os_entry_kind(path) != EntryKind::kFile) return;
  ReadFile log;
  const Status opened = open_read_file(log, path);
  if (!opened.ok()) throw cannot_use(shown_name, opened);
  const LineEnds ends = line_ends_of(log.fd);
  if (ends == LineEnds::kLfAlone) throw RunStop{kExitDataError, lf_alone_lines(shown_name)};
  if (ends == LineEnds::kUnreadable) throw cannot_read(shown_name, errno);
}

RunStop with_line_end_hint(RunStop stop, int fd, const std::string& shown_name) {
  if (line_ends_of(fd) == LineEnds::kLfAlone) {
    for (std::string& line : lf_alone_lines(shown_name)) stop.lines.push_back(std::move(line));
  }
  return stop;
}

}  // namespace quillbox
