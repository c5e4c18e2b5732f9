#include "scan/scan_file.h"

#include <algorithm>
#include <cstdlib>

#include "common/run_stop.h"
#include "platform/block_file.h"
#include "platform/os.h"
#include "platform/read_file.h"
#include "scan/chunk_scan.h"

namespace quillbox {

namespace {

// The open log; a stop when it cannot be opened.
ReadFile open_log(const std::string& path, const std::string& shown_name) {
  ReadFile log;
  const Status opened = open_read_file(log, path);
  if (!opened.ok()) throw cannot_use(shown_name, opened);
  return log;
}

// Scans the log open as `fd` (`path` names it in a failed read's Status),
// from `begin` (-1: the whole log, a pipe too) to `end`.
LineEndsMet scan_open_log(int fd, const std::string& path, std::int64_t begin,
                          const std::string& shown_name, LogTallies& tallies,
                          const FastScanOptions& options, std::int64_t end = -1) {
  ScanSource source;
  source.fd = fd;
  source.path = path;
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

}  // namespace

FastScanOptions scan_options_from_environment() {
  FastScanOptions options;
  if (const char* text = std::getenv("QUILLBOX_THREADS")) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1 && n <= 256)
      options.threads = static_cast<unsigned>(n);
  }
  return options;
}

void scan_callers_log(const std::string& path, const std::string& shown_name, LogTallies& tallies) {
  scan_callers_log(path, shown_name, tallies, scan_options_from_environment());
}

LineEndsMet scan_callers_log(const std::string& path, const std::string& shown_name,
                             LogTallies& tallies, const FastScanOptions& options) {
  const ReadFile log = open_log(path, shown_name);
  return scan_open_log(log.fd, path, -1, shown_name, tallies, options);
}

void scan_callers_log_range(const std::string& path, const std::string& shown_name,
                            std::uint64_t begin, std::uint64_t end, LogTallies& tallies) {
  const ReadFile log = open_log(path, shown_name);
  scan_open_log(log.fd, path, static_cast<std::int64_t>(begin), shown_name, tallies,
                scan_options_from_environment(), static_cast<std::int64_t>(end));
}

LineEndsMet scan_open_callers_log(int fd, const std::string& shown_name, std::int64_t begin,
                                  std::int64_t end, LogTallies& tallies) {
  return scan_open_log(fd, shown_name, begin, shown_name, tallies, scan_options_from_environment(),
                       end);
}

}  // namespace quillbox
