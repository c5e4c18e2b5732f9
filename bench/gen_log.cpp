// Writes a realistic callers log of a chosen size, the same bytes for the
// same arguments (see log_generator.h for what it holds).
//
//   gen_log BYTES CONFERENCES [SEED] > CALLER1
//
// The log stops at the last whole session that fits in BYTES.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_generator.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_log BYTES CONFERENCES [SEED] > LOG\n");
    return 2;
  }
  unsigned long long limit = std::strtoull(argv[1], nullptr, 10);
  unsigned long conferences = std::strtoul(argv[2], nullptr, 10);
  unsigned long long seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1992;
  auto g = quillbox::bench::make_generator(seed, static_cast<std::uint32_t>(conferences));
  quillbox::bench::Writer w;
  unsigned long long written = 0;
  for (;;) {
    std::size_t before = w.out.size();
    g.session(w);
    if (written + w.out.size() > limit) {
      w.out.resize(before);
      break;
    }
    if (w.out.size() >= (1u << 20)) {
      if (std::fwrite(w.out.data(), 1, w.out.size(), stdout) != w.out.size()) return 1;
      written += w.out.size();
      w.out.clear();
    }
  }
  if (std::fwrite(w.out.data(), 1, w.out.size(), stdout) != w.out.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
