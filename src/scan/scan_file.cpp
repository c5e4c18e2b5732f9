#include "scan/scan_file.h"

#include <algorithm>
#include <cstdlib>

#include "common/run_stop.h"
#include "platform/block_file.h"
#include "platform/os.h"
#include "platform/read_file.h"
#include "scan/chunk_scan.h"

namespace quillbox {

FastScanOptions scan_options_from_environment() {
  FastScanOptions options;
  if (const char* text = std::getenv("QUILLBOX_THREADS")) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    // The number must reach the end of the text: "8x" stops at the x. An overflowing one comes
    // back as the largest or smallest long and fails the range test.
    if (end != text && *end == '\0' && n >= 1 && n <= 256)
      options.threads = static_cast<unsigned>(n);
  }
  return options;
}

LineEndsMet scan_open_callers_log(int fd, const std::string& shown_name, std::int64_t begin,
                                  std::int64_t end, LogTallies& tallies,
                                  const FastScanOptions& options) {
  ScanSource source;
  source.fd = fd;
  source.path = shown_name;
  // One stretch of a file is read as the start of a log: an LF at `begin`
  // is a character, as it would be at the start of a file.
  source.seekable = begin >= 0 || block_file_size(fd) >= 0;
  source.begin = std::max<std::int64_t>(begin, 0);
  source.end = end;
  const LineEndsMet met = fast_scan(source, options, shown_name, tallies);
  // The scan threads' tables are gone; their memory goes back now, before
  // the store and the report take theirs.
  os_release_free_memory();
  return met;
}

LineEndsMet scan_callers_log(const std::string& path, const std::string& shown_name,
                             LogTallies& tallies, const FastScanOptions& options) {
  ReadFile log;
  const Status opened = open_read_file(log, path);
  if (!opened.ok()) throw cannot_use(shown_name, opened);
  return scan_open_callers_log(log.fd, shown_name, -1, -1, tallies, options);
}

}  // namespace quillbox
