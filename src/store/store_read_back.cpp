#include "store/store_read_back.h"

#include <algorithm>

#include "store/store_file.h"

namespace quillbox {
namespace {

// True when `bytes` are plain store lines (see the header), two of them the
// header and the rest whole triples.
bool plain_store_lines(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos || bytes.find('\x1a') != std::string_view::npos) {
    return false;
  }
  std::size_t lines = 0;
  for (std::size_t at = 0; at < bytes.size(); ++lines) {
    std::size_t cr = bytes.find('\r', at);
    if (cr == std::string_view::npos || cr + 1 >= bytes.size() || bytes[cr + 1] != '\n' ||
        cr - at >= kMaxLineLength) {
      return false;
    }
    at = cr + 2;
  }
  // Every LF follows a CR, so none stands inside a line.
  return lines >= 2 && (lines - 2) % 3 == 0 &&
         static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) == lines;
}

// The plain line at `at`, and `at` moved past its CR LF.
std::string_view take_line(std::string_view bytes, std::size_t& at) {
  const std::size_t cr = bytes.find('\r', at);
  std::string_view line = bytes.substr(at, cr - at);
  at = cr + 2;
  return line;
}

}  // namespace

void open_store_read_back(StoreReadBack& back, std::string_view bytes) {
  back.bytes = bytes;
  back.plain = plain_store_lines(bytes);
  back.at = 0;
  if (back.plain) {
    take_line(bytes, back.at);
    take_line(bytes, back.at);
    return;
  }
  open_reader_memory(back.reader, bytes, kStoreFileName);
  skip_store_header(back.reader);
}

bool next_store_triple(StoreReadBack& back, StoreTripleView& triple) {
  if (back.plain) {
    if (back.at >= back.bytes.size()) return false;
    triple.name = take_line(back.bytes, back.at);
    triple.joins = take_line(back.bytes, back.at);
    triple.messages = take_line(back.bytes, back.at);
    return true;
  }
  if (!read_store_triple_lines(back.reader, back.lines)) return false;
  triple = StoreTripleView{back.lines.name, back.lines.joins, back.lines.messages};
  return true;
}

}  // namespace quillbox
