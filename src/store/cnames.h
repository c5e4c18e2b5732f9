// The BBS's CNAMES file, read to seed a first store: records of 33 lines,
// the first record skipped, each later one named by its first line. Every
// named conference becomes a stored tally at zero.
#pragma once

#include <string>

#include "platform/text_reader.h"
#include "store/stored_tallies.h"

namespace quillbox {

// Reads a CNAMES file: the first 33-line record skipped, then from every
// record its first line; each that is not blank gives a tally named by it in
// capitals with " (" number ")" behind, the number counting every record
// after the first. `stored` is emptied first. `shown_name` names the file in
// messages. A file that ends inside a record, or holds a line longer than
// kMaxLineLength (read on in pieces it would shift every record after it),
// throws RunStop (65); so does a name too long for a store line, or more
// names than kMaxTallies. A read that fails throws RunStop (74).
void read_cnames(TextReader& reader, const std::string& shown_name, StoredTallies& stored);

}  // namespace quillbox
