// The text-line reader against a plain model of the DOS line rules
// (line_model.h), over memory, over a real file (where block boundaries
// fall inside lines) and fed in blocks of a size the input chooses: the
// same lines, the same pieces of long lines, and the long lines counted;
// fed, it meets the stray LF and the Ctrl-Z where the memory reader does.
#include <unistd.h>

#include <algorithm>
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

// The lines of `raw` fed in blocks of `step` bytes.
std::vector<std::string> read_fed(const std::string& raw, std::size_t step,
                                  quillbox::TextReader& reader) {
  quillbox::open_reader_blocks(reader, "FUZZ", 0, false);
  std::vector<std::string> lines;
  for (std::size_t from = 0;;) {
    const std::size_t size = std::min(step, raw.size() - from);
    quillbox::reader_feed(reader, raw.data() + from, size, from + size == raw.size());
    from += size;
    for (;;) {
      const quillbox::ReadStep read = quillbox::reader_next(reader);
      if (read == quillbox::ReadStep::kLine) lines.push_back(reader.line);
      if (read == quillbox::ReadStep::kEnd) return lines;
      if (read == quillbox::ReadStep::kMore) break;
    }
  }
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

  quillbox::TextReader fed;
  const std::size_t step = size == 0 ? 1 : 1 + data[0] % 64;
  if (read_fed(raw, step, fed) != expected) std::abort();
  if (fed.cut_lines != cut) std::abort();
  if (fed.met.stray_lf != memory.met.stray_lf || fed.met.ctrl_z != memory.met.ctrl_z) std::abort();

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
