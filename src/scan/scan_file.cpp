/*
 * Counts a callers log, whole or one byte range of it, into the tallies. Both public scans go
 * through one helper, which opens the log and asks for its size. With a size, the range is cut to
 * it and given to the fast scan; without one, the plain scanner reads from start to end.
 */
#include "scan/scan_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/block_file.h"
#include "platform/os.h"
#include "platform/text_reader.h"
#include "scan/scanner.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

constexpr std::uint64_t kWholeFile = static_cast<std::uint64_t>(-1);

void scan_file(const std::string& path, const std::string& shown_name, std::uint64_t begin,
               std::uint64_t end, LogTallies& tallies, const FastScanOptions& options) {
  TextReader reader;
  const Status opened = open_reader(reader, path, shown_name);
  if (!opened.ok()) throw cannot_open(shown_name, opened.error);
  const std::int64_t size = block_file_size(reader.file.fd);
  if (size < 0) {
    if (begin != 0 || end != kWholeFile) throw cannot_read(shown_name, ESPIPE);
    scan_reader(reader, tallies);
    return;
  }
  const auto file_size = static_cast<std::uint64_t>(size);
  // With a file of 100 bytes, 40 to kWholeFile becomes 40 to 100, and a range beginning at 120
  // becomes the empty 100 to 100.
  const auto last = static_cast<std::int64_t>(std::min(end, file_size));
  const auto first = static_cast<std::int64_t>(std::min(begin, file_size));
  fast_scan(path, reader.file.fd, first, last, options, shown_name, tallies);
  // The scan threads' tables are gone; their memory goes back now, before
  // the store and the report take theirs.
  os_release_free_memory();
}

}  // namespace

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

void scan_callers_log(const std::string& path, const std::string& shown_name, LogTallies& tallies,
                      const FastScanOptions& options) {
  scan_file(path, shown_name, 0, kWholeFile, tallies, options);
}

void scan_callers_log_range(const std::string& path, const std::string& shown_name,
                            std::uint64_t begin, std::uint64_t end, LogTallies& tallies,
                            const FastScanOptions& options) {
  scan_file(path, shown_name, begin, end, tallies, options);
}

}  // namespace quillbox
