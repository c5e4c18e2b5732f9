// The text-line reader against a plain model of the DOS line rules
// (line_model.h), over memory and over a real file (where block boundaries
// fall inside lines): the same lines, the same pieces of long lines, and the
// long lines counted.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "line_model.h"
#include "platform/text_reader.h"

namespace {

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
  const std::vector<std::string> whole = quillbox::fuzz::logical_lines(raw);
  const std::vector<std::string> expected = quillbox::fuzz::pieces(whole);
  const long cut = quillbox::fuzz::long_lines(whole);

  quillbox::TextReader memory;
  quillbox::open_reader_memory(memory, raw, "FUZZ");
  if (read_all(memory) != expected) std::abort();
  if (memory.cut_lines != cut) std::abort();

  char path[] = "/tmp/quillbox-fuzz-reader-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (write(fd, raw.data(), raw.size()) != static_cast<ssize_t>(raw.size())) std::abort();
  close(fd);
  quillbox::TextReader file;
  if (!quillbox::open_reader(file, path, "FUZZ").ok()) std::abort();
  std::vector<std::string> from_file = read_all(file);
  quillbox::close_reader(file);
  unlink(path);
  if (from_file != expected) std::abort();
  if (file.cut_lines != cut) std::abort();
  return 0;
}
