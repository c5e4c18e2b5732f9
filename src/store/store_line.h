// What one line of the store file can hold: a line that the text-line rules
// (platform/text_reader.h) give back unchanged when the file is read again.
// The scanner counts only names that pass storable_name(), and the store
// refuses to write a line that fails fits_store_line().
#pragma once

#include <string_view>

namespace quillbox {

// True when `text` reads back unchanged as one line: it holds no NUL and no
// Ctrl-Z, no CR except directly after an LF, and does not end in an LF.
bool storable_name(std::string_view text);

// True when `line` is also no longer than kMaxLineLength, so that it is read
// back as one line, not in pieces.
bool fits_store_line(std::string_view line);

}  // namespace quillbox
