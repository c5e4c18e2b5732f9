// The store file QUILLBOX.DAT: the BBS name, the start date and one triple
// per conference (name line, join count line, message count line), every
// line ended by CR LF.
//
// read_store() takes a whole store into memory; store_content() merges this
// run's log tallies into it and gives the bytes of the new file; the
// read-back functions hand out the triples of a written store for the
// report. The caller opens and closes the readers and writes the bytes; this
// module touches no file and prints nothing.
//
// Every line store_content() writes reads back unchanged: it refuses (RunStop
// 65) a line that the text-line rules could not give back, and a store of
// more than kMaxTallies triples, which the next run could not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/tallies.h"
#include "platform/text_reader.h"
#include "store/store_line.h"
#include "store/store_triple.h"
#include "store/stored_tallies.h"

namespace quillbox {

extern const char kStoreFileName[];  // "QUILLBOX.DAT"

// Reads a whole store: line 1 into `bbs_name`, line 2 into `start_date`, each
// unchanged, then triples into `stored` (appended) until the end of the file.
// A file that ends inside the header or inside a triple throws the
// "Input past end of file" RunStop (65); more than kMaxTallies triples, or a
// line longer than kMaxLineLength (no store line is; read on in pieces it
// would shift every triple after it), throw RunStop (65). A read that fails
// throws refuse_failed_read()'s stop (74), never one of the above.
void read_store(TextReader& reader, std::string& bbs_name, std::string& start_date,
                StoredTallies& stored);

// The whole new store: the two header lines, then every log tally in its
// order, with the counts of the first stored tally of the same name added to
// it (that stored tally's name is emptied), then every stored tally whose name
// is not empty, in its order. Sums stop at the 32-bit limits. The stored
// tallies are found by the log tallies' own index (common/tallies.h), which
// must name their entries, as every LogTallies the tally step builds does.
std::string store_content(const std::string& bbs_name, const std::string& start_date,
                          const LogTallies& log, StoredTallies& stored);

// A count as the store writes it: a blank (or "-") and the decimal digits.
std::string count_text(std::int32_t count);

// The numeric value of a count line: blanks at its start skipped, an optional
// "-", decimal digits and an optional fraction (rounded to the nearest whole
// number, halves to the even one); reading stops at the first character that
// cannot continue the number; no number gives 0; the result is held within
// the 32-bit limits.
std::int32_t count_value(std::string_view line);

// Throws the "Cannot read (NAME): reason." stop (74) when a read of `reader`
// failed: an end it gave is then no end of the file. NAME is the reader's
// shown name.
void refuse_failed_read(const TextReader& reader);

// The record files' (QUILLBOX.DAT's, CNAMES') line reading, `file_name`
// naming the file in messages. read_record_line() reads one line of a record
// that began at `record_line`: a missing line is the end of the file inside
// the record, the "Input past end of file" stop (65, with the line-end hint),
// unless the read failed (refuse_failed_read()). refuse_cut_lines() throws
// the "too long" stop (65) once the reader has cut a line into pieces, which
// would shift every record after it.
void read_record_line(TextReader& reader, std::string& line, long record_line,
                      const std::string& file_name);
void refuse_cut_lines(const TextReader& reader, const std::string& file_name);

// Reads and discards the two header lines of a store written by this run.
void skip_store_header(TextReader& reader);
// Reads the next triple, its count lines as they are, blanks and all; false
// at the end of the file. A file that ends inside a triple throws the "Input
// past end of file" RunStop.
bool read_store_triple_lines(TextReader& reader, StoreTriple& lines);

}  // namespace quillbox
