// The text-line reader against a plain model of the DOS line rules, over
// memory and over a real file (where block boundaries fall inside lines).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text_reader.h"

namespace {

using quillbox::kMaxLineLength;

// The rules, applied one byte at a time over the whole input.
std::vector<std::string> model_lines(const std::string& raw) {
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
    for (std::size_t at = 0; at < line.size() || at == 0; at += kMaxLineLength) {
      lines.push_back(line.substr(at, kMaxLineLength));
      if (line.empty()) break;
    }
  }
  return lines;
}

std::vector<std::string> read_all(quillbox::TextReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  while (!quillbox::reader_at_end(reader)) {
    if (!quillbox::read_line(reader, line)) std::abort();
    lines.push_back(line);
  }
  if (quillbox::read_line(reader, line)) std::abort();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> expected = model_lines(raw);

  quillbox::TextReader memory;
  quillbox::open_reader_memory(memory, raw, "FUZZ");
  if (read_all(memory) != expected) std::abort();

  char path[] = "/tmp/quillbox-fuzz-reader-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (write(fd, raw.data(), raw.size()) != static_cast<ssize_t>(raw.size())) std::abort();
  close(fd);
  quillbox::TextReader file;
  if (!quillbox::open_reader(file, path, "FUZZ")) std::abort();
  std::vector<std::string> from_file = read_all(file);
  quillbox::close_reader(file);
  unlink(path);
  if (from_file != expected) std::abort();
  return 0;
}
