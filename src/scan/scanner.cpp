#include "scan/scanner.h"

#include "common/run_stop.h"
#include "scan/line_shape.h"

namespace quillbox {

bool storable_name(std::string_view name) {
  if (!name.empty() && name.back() == '\n') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\0' || c == 26) return false;
    if (c == '\r' && (i == 0 || name[i - 1] != '\n')) return false;
  }
  return true;
}

LineEvent classify_line(std::string_view raw_line, std::string& name) {
  const NameCut cut = cut_of_shape(shape_of_line(raw_line));
  name_of_cut(raw_line, cut, name);
  if (!storable_name(name)) name.clear();
  return cut.event;
}

void scan_line(std::string_view raw_line, LogTallies& tallies) {
  std::string name;
  LineEvent event = classify_line(raw_line, name);
  if (event == LineEvent::kJoin) tally(tallies, name, TallyKind::kJoin);
  if (event == LineEvent::kMessage) tally(tallies, name, TallyKind::kMessage);
}

void scan_reader(TextReader& reader, LogTallies& tallies) {
  std::string line;
  while (!reader_at_end(reader)) {
    read_line(reader, line);
    scan_line(line, tallies);
  }
  if (!reader.status.ok()) throw cannot_read(reader.shown_name, reader.status.error);
}

}  // namespace quillbox
