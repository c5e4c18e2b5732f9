// The caller-log scanner: counts, per conference, the lines of a callers log
// that say a caller joined it and the lines that say a message was left in it.
//
// What a line counts is the rules of line_shape.h over the line's shape. A
// name the store file could not hold faithfully (storable_name() in
// store/store_line.h) counts nothing.
//
// This is the plain, line-at-a-time scanner; it defines the results that any
// faster scanner must reproduce.
#pragma once

#include <string>
#include <string_view>

#include "common/tallies.h"
#include "platform/text_reader.h"
#include "scan/line_shape.h"

namespace quillbox {

// Classifies one raw line (as the reader gives it) by cut_of_shape() and
// cuts its conference name into `name`. kNone, or an empty name, means the
// line counts nothing.
LineEvent classify_line(std::string_view raw_line, std::string& name);

// Counts one raw line into the tallies.
void scan_line(std::string_view raw_line, LogTallies& tallies);

// Reads every line of `reader` into the tallies. Throws RunStop (74) when a
// read fails.
void scan_reader(TextReader& reader, LogTallies& tallies);

}  // namespace quillbox
