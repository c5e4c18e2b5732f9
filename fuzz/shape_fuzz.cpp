// The two producers of a line's shape agree: the input is split at its CRs
// into lines, and every line the quick path takes (with either kernel) must
// have the shape shape_of_line() gives it. Every cut the rules make of a
// shape must lie within the line.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "scan/fast_lines.h"
#include "scan/line_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (;;) {
    const std::size_t cr = input.find('\r');
    const std::string_view line = input.substr(0, cr);
    const quillbox::LineShape reference = quillbox::shape_of_line(line);
    for (quillbox::EventKernel kernel :
         {quillbox::EventKernel::kBest, quillbox::EventKernel::kPortable}) {
      quillbox::LineShape quick;
      if (quillbox::quick_line_shape(line, kernel, quick)) FUZZ_CHECK(quick == reference);
    }
    const quillbox::NameCut cut = quillbox::cut_of_shape(reference);
    FUZZ_CHECK(cut.from <= cut.to && cut.to <= line.size());
    FUZZ_CHECK(cut.word_to == 0 || (cut.word_from <= cut.word_to && cut.word_to <= line.size()));
    if (cr == std::string_view::npos) break;
    input.remove_prefix(cr + 1);
  }
  return 0;
}
