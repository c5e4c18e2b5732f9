// A plain model of the DOS text-line rules, one byte at a time, for the fuzz
// targets to check the text reader and the readers built on it against.
//
// NUL bytes are dropped and Ctrl-Z ends the input; a line ends at CR, and an
// LF right after that CR belongs to the line end; an LF elsewhere, and a CR
// right after such an LF, are characters of the line; the last line needs
// no line end. logical_lines() gives the lines whole, whatever their length;
// pieces() cuts each into the pieces of kMaxLineLength characters that the
// reader hands out.
#pragma once

#include <string>
#include <vector>

#include "platform/text_reader.h"

namespace quillbox::fuzz {

inline std::vector<std::string> logical_lines(const std::string& raw) {
  std::string bytes;
  for (char c : raw) {
    if (c == 26) break;
    if (c != '\0') bytes.push_back(c);
  }
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    bool prev_lone_lf = false;
    for (;;) {
      if (i == bytes.size()) break;
      char c = bytes[i++];
      if (c == '\r' && !prev_lone_lf) {
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      prev_lone_lf = (c == '\n');
      line.push_back(c);
    }
    lines.push_back(line);
  }
  return lines;
}

inline std::vector<std::string> pieces(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.empty()) out.push_back(line);
    for (std::size_t at = 0; at < line.size(); at += kMaxLineLength) {
      out.push_back(line.substr(at, kMaxLineLength));
    }
  }
  return out;
}

// How many lines are longer than one piece.
inline long long_lines(const std::vector<std::string>& lines) {
  long n = 0;
  for (const std::string& line : lines) n += line.size() > kMaxLineLength ? 1 : 0;
  return n;
}

}  // namespace quillbox::fuzz
