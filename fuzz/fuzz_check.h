// What the fuzz targets share: a property check that reports and aborts (so
// that libFuzzer keeps the input as a crash), and the split of one input into
// the several files or texts a target needs.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_reader.h"

namespace quillbox::fuzz {

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

// Splits `input` at `separator` into exactly `parts` parts: the last one takes
// the rest, separators included; parts the input does not reach are empty.
inline std::vector<std::string> split_input(std::string_view input, char separator,
                                            std::size_t parts) {
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    std::size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    out.emplace_back(input.substr(0, at));
    input.remove_prefix(at + 1);
  }
  out.emplace_back(input);
  out.resize(parts);
  return out;
}

}  // namespace quillbox::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::quillbox::fuzz::property_failed(#condition, __FILE__, __LINE__))

namespace quillbox::fuzz {

// Every line the text-line reader gives for `bytes`.
inline std::vector<std::string> reader_lines(const std::string& bytes, const std::string& name) {
  quillbox::TextReader reader;
  quillbox::open_reader_memory(reader, bytes, name);
  std::vector<std::string> lines;
  std::string line;
  while (!quillbox::reader_at_end(reader)) {
    FUZZ_CHECK(quillbox::read_line(reader, line));
    lines.push_back(line);
  }
  return lines;
}

// A line written with CR LF reads back as itself, alone.
inline bool reads_back(const std::string& line) {
  std::vector<std::string> back = reader_lines(line + "\r\n", "LINE");
  return back.size() == 1 && back[0] == line;
}

}  // namespace quillbox::fuzz
