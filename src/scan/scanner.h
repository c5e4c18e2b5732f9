// The caller-log scanner: counts, per conference, the lines of a callers log
// that say a caller joined it and the lines that say a message was left in it.
//
// Each line is cleaned (a-z to capitals, blanks trimmed from both ends) and
// then tested: a line holding "CONFERENCE JOINED" counts a join for the text
// up to and including its first ")"; otherwise a line holding "MESSAGE LEFT"
// counts a message for the name cut by one of three forms (QMAIL, parenthesis,
// plain). A cut whose delimiters are missing or out of order gives the empty
// name, and so does a name the store file could not hold faithfully (one that
// ends in LF, or holds a CR not directly after an LF): such lines count
// nothing.
//
// These functions are the scanner's rules, stated once: the plain scanner
// below applies them to every line the text reader hands out, and the fast
// scan (fast_scan.h) applies them to the lines it finds; the plain scanner's
// results are the ones any faster scan must reproduce.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_reader.h"
#include "scan/tallies.h"

namespace quillbox {

enum class LineEvent { kNone, kJoin, kMessage };

// Room that the rules reuse from line to line, so that a line costs no
// allocation of its own.
struct LineScratch {
  std::string cleaned;
  std::string joined;     // a name put together from two parts of the line
  std::string_view name;  // the cut name, a part of `cleaned` or `joined`
};

// Classifies one raw line (as the reader gives it) and cuts its conference
// name into `name` (scratch.name, valid until the scratch's next line).
// kNone, or an empty name, means the line counts nothing.
LineEvent classify_line(std::string_view raw_line, std::string& name);
LineEvent classify_line(std::string_view raw_line, LineScratch& scratch);

// True when a name can be written to the store and read back unchanged.
bool storable_name(std::string_view name);

// Counts one raw line into the tallies.
void scan_line(std::string_view raw_line, LineScratch& scratch, LogTallies& tallies);

// Reads every line of `reader` into the tallies. Throws RunStop (74) when a
// read fails.
void scan_reader(TextReader& reader, LogTallies& tallies);

}  // namespace quillbox
