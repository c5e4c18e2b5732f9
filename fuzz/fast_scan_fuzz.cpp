// The fast caller-log scan against the plain scanner (scan_reader): the same
// entries, in the same order, with the same counts, for every log.
//
// The first byte picks the fast scan's tuning: blocks from 16 bytes up, one
// to four threads, stretches from 1 byte up, the portable or the best kernel,
// so that block and stretch boundaries fall everywhere; the rest is the log,
// scanned from memory and from a file read at offsets (the second time with
// the text reader handing back to the fast path as soon as it may); from
// the file, what the scan met of the line ends must be what the separate
// line-end check finds.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "common/tallies.h"
#include "fuzz_check.h"
#include "platform/line_ends.h"
#include "platform/text_reader.h"
#include "scan/fast_scan.h"
#include "scan/scanner.h"

namespace {

struct Outcome {
  std::vector<quillbox::ConferenceTally> entries;
  int status = 0;             // the RunStop status, 0 when the scan ended normally
  quillbox::LineEndsMet met;  // what the fast scan met of the line ends
};

bool same(const Outcome& a, const Outcome& b) {
  if (a.status != b.status || a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const quillbox::ConferenceTally& x = a.entries[i];
    const quillbox::ConferenceTally& y = b.entries[i];
    if (x.name != y.name || x.joins != y.joins || x.messages != y.messages) return false;
  }
  return true;
}

Outcome plain(const std::string& log) {
  Outcome o;
  quillbox::TextReader reader;
  quillbox::open_reader_memory(reader, log, "LOG");
  quillbox::LogTallies tallies;
  try {
    quillbox::scan_reader(reader, tallies);
  } catch (const quillbox::RunStop& stop) {
    o.status = stop.status;
  }
  o.entries = tallies.entries;
  return o;
}

Outcome fast(const quillbox::ScanSource& source, const quillbox::FastScanOptions& options) {
  Outcome o;
  quillbox::LogTallies tallies;
  try {
    o.met = quillbox::fast_scan(source, options, "LOG", tallies);
  } catch (const quillbox::RunStop& stop) {
    o.status = stop.status;
  }
  o.entries = tallies.entries;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t tuning = data[0];
  const std::string log(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const std::size_t kBlocks[] = {16, 17, 63, 64, 65, 200, 4096, 1 << 18};
  static const std::int64_t kStretches[] = {1, 33, 1024, 4 << 20};
  quillbox::FastScanOptions options;
  options.block_size = kBlocks[tuning % 8];
  options.threads = 1 + (tuning >> 3) % 4;
  options.min_stretch = kStretches[(tuning >> 5) % 4];
  options.kernel =
      (tuning & 0x80) ? quillbox::EventKernel::kPortable : quillbox::EventKernel::kBest;

  const Outcome expected = plain(log);

  quillbox::ScanSource memory;
  memory.memory = log.data();
  memory.memory_size = static_cast<std::int64_t>(log.size());
  const Outcome from_memory = fast(memory, options);
  FUZZ_CHECK(same(from_memory, expected));

  char path[] = "/tmp/quillbox-fuzz-fast-scan-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  FUZZ_CHECK(write(fd, log.data(), log.size()) == static_cast<ssize_t>(log.size()));
  quillbox::ScanSource file;
  file.fd = fd;
  file.seekable = true;
  // From the file, the text reader hands back to the fast path as soon as
  // it may.
  options.exact_stretch = 1;
  const Outcome from_file = fast(file, options);
  if (from_file.status == 0) {
    // What the scan met is what the separate line-end check finds.
    quillbox::LogLineEnds want;
    FUZZ_CHECK(quillbox::log_line_ends(fd, "LOG", 0, log.size(), 3, want).ok());
    quillbox::LogLineEnds met;
    FUZZ_CHECK(quillbox::log_line_ends_met(fd, "LOG", 0, log.size(), from_file.met, met).ok());
    FUZZ_CHECK(met.stray_lf == want.stray_lf && met.lf_offset == want.lf_offset &&
               met.lf_line == want.lf_line && met.ctrl_z == want.ctrl_z &&
               met.text_end == want.text_end);
    FUZZ_CHECK(from_memory.met.stray_lf == from_file.met.stray_lf &&
               from_memory.met.ctrl_z == from_file.met.ctrl_z);
  }
  close(fd);
  unlink(path);
  FUZZ_CHECK(same(from_file, expected));
  return 0;
}
