/*
 * Takes each line from shape to cut to name to tally, keeping nothing between lines but the
 * tallies.
 */
#include "scan/scanner.h"

#include "common/run_stop.h"
#include "scan/line_shape.h"
#include "store/store_line.h"

namespace quillbox {

LineEvent classify_line(std::string_view raw_line, std::string& name) {
  const NameCut cut = cut_of_shape(shape_of_line(raw_line));
  name_of_cut(raw_line, cut, name);
  // The event stays set; the emptied name is what keeps the line from counting.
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
  // Lines read before a failure are already in the tallies when this throws.
  if (!reader.status.ok()) throw cannot_read(reader.shown_name, reader.status.error);
}

}  // namespace quillbox
