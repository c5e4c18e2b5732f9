// Reading DOS text lines: from a file in large blocks, from memory, or from
// blocks the caller feeds in.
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
// The reader also notes, in `met`, the first LF that is a character of a
// line (one that does not end a CR LF pair, NULs between them aside) and
// the Ctrl-Z, as offsets in the bytes read: a callers log is refused for
// the first (line_ends.h). Both are noted once the reader has taken the
// bytes that hold them.
//
// The caller asks reader_at_end() before each record and read_line() for each
// line; read_line() at the end answers false, and the caller decides what
// that means. A read that fails ends the reading as the end of the file
// would, and leaves kRead, the system's reason and the path in `status`:
// before the caller takes an end for the end of the file, it checks that
// `status` is ok. Nothing is printed or thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_ends.h"
#include "platform/read_file.h"
#include "platform/status.h"

namespace quillbox {

constexpr std::size_t kMaxLineLength = 32767;

// A reader owns its file: it is closed when the reader goes, or by
// close_reader() before. Readers move; they do not copy.
struct TextReader {
  ReadFile file;               // not open when reading from memory or from fed blocks
  std::string shown_name;      // the name the caller uses in messages
  std::string path;            // the file read; empty when reading from memory
  Status status;               // not ok once a read has failed
  std::vector<char> block;     // the file's bytes read last
  const char* data = nullptr;  // the bytes at hand: the block's, the memory's or the fed ones
  std::size_t pos = 0;         // the next byte to take
  std::size_t len = 0;
  std::int64_t base = 0;      // the offset of data[0] in the bytes read
  bool last = false;          // no bytes come after data[len - 1]
  bool ended = false;         // Ctrl-Z met, or every byte consumed
  bool skip_lf = false;       // the last line ended at CR: an LF next is part of it
  bool prev_lone_lf = false;  // the last character handed out was a lone LF
  bool piece_full = false;    // the last line handed out filled kMaxLineLength
  bool in_line = false;       // a line is being read, its start in `line`
  bool after_cr = false;      // the last line ended at a CR line end (or the bytes start after one)
  long lines_read = 0;        // lines handed out so far
  bool continuing = false;    // the next piece goes on with a line already cut
  long cut_lines = 0;         // lines longer than kMaxLineLength met so far
  LineEndsMet met;            // as offsets in the bytes read
  std::string line;           // the line reader_next() took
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

// Reading from blocks the caller feeds in. The bytes start at `offset` of
// the caller's whole (the offsets in `met` and reader_position() are in
// it); `after_line_end` when they start directly after a CR that ended a
// line, so that an LF first belongs to that line end.
void open_reader_blocks(TextReader& reader, const std::string& shown_name, std::int64_t offset,
                        bool after_line_end);

// Gives the reader the next `size` bytes, which the caller keeps alive until
// the next feed; `last`: none come after them. Only when the reader has
// taken every byte fed before (it answered kMore).
void reader_feed(TextReader& reader, const char* bytes, std::size_t size, bool last);

enum class ReadStep {
  kLine,  // reader_next(): a line is in reader.line; reader_settle(): a line starts next
  kMore,  // every byte fed is taken: feed more (a line begun is kept)
  kEnd,   // the end: the last byte fed with `last`, or a Ctrl-Z (met.ctrl_z)
};

// Takes the next line into reader.line.
ReadStep reader_next(TextReader& reader);

// Between lines: moves past what comes before the next line (NULs, the LF
// of a CR LF pair); at kLine the line starts at reader_position().
ReadStep reader_settle(TextReader& reader);

// The offset of the next byte the reader takes.
inline std::int64_t reader_position(const TextReader& reader) {
  return reader.base + static_cast<std::int64_t>(reader.pos);
}

}  // namespace quillbox
