// Reading DOS text lines from a file, in large blocks.
//
// The line rules: a line ends at CR, and an LF directly after that CR belongs
// to the line end. An LF anywhere else is a character of the line, and so is a
// CR directly after such an LF. NUL bytes are dropped as if they were not in
// the file. The byte 26 (Ctrl-Z) is the end of the file. The last line needs
// no line end. A line longer than kMaxLineLength is handed out in pieces of
// kMaxLineLength characters, each read as a line of its own, so memory stays
// bounded whatever the input; a line of exactly kMaxLineLength characters is
// one line, its line end included. cut_lines counts the lines handed out in
// pieces; a piece's continuation is seen when the reader moves on to it, so
// the count is complete once reader_at_end() has answered true.
//
// The caller asks reader_at_end() before each record and read_line() for each
// line; read_line() at the end answers false, and the caller decides what
// that means. A read that fails ends the reading as the end of the file
// would, and leaves kRead, the system's reason and the path in `status`:
// before the caller takes an end for the end of the file, it checks that
// `status` is ok. Nothing is printed or thrown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_file.h"
#include "platform/status.h"

namespace quillbox {

constexpr std::size_t kMaxLineLength = 32767;

// A reader owns its file: it is closed when the reader goes, or by
// close_reader() before. Readers move; they do not copy.
struct TextReader {
  ReadFile file;           // not open when reading from memory
  std::string shown_name;  // the name the caller uses in messages
  std::string path;        // the file read; empty when reading from memory
  Status status;           // not ok once a read has failed
  std::vector<char> block;
  std::size_t pos = 0;
  std::size_t len = 0;
  bool source_done = false;   // no more bytes will come from the file
  bool ended = false;         // Ctrl-Z met, or every byte consumed
  bool skip_lf = false;       // the last line ended at CR: an LF next is part of it
  bool prev_lone_lf = false;  // the last character handed out was a lone LF
  bool piece_full = false;    // the last line handed out filled kMaxLineLength
  long lines_read = 0;        // lines handed out so far
  bool continuing = false;    // the next piece goes on with a line already cut
  long cut_lines = 0;         // lines longer than kMaxLineLength met so far
};

// Opens `path` for reading; kOpen, with the system's reason, when it cannot
// be; kNotRegular when it is not a regular file (read_file.h).
Status open_reader(TextReader& reader, const std::string& path, const std::string& shown_name);

// Reads from `data`, which the caller keeps alive while the reader is used.
void open_reader_memory(TextReader& reader, std::string_view data, const std::string& shown_name);

// True when no line is left: the end of the file, or a Ctrl-Z, comes next.
bool reader_at_end(TextReader& reader);

// Reads the next line into `line` (without its line end). False at the end.
bool read_line(TextReader& reader, std::string& line);

// Closes the file now. Safe to call twice.
void close_reader(TextReader& reader);

}  // namespace quillbox
