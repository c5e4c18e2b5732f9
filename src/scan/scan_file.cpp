#include "scan/scan_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/block_file.h"
#include "platform/os.h"
#include "toolkit/run_stop.h"

namespace quillbox {

FastScanOptions scan_options_from_environment() {
  FastScanOptions options;
  if (const char* text = std::getenv("QUILLBOX_THREADS")) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1 && n <= 256) options.threads = static_cast<unsigned>(n);
  }
  return options;
}

void scan_callers_log(const std::string& path, const std::string& shown_name,
                      LogTallies& tallies) {
  scan_callers_log(path, shown_name, tallies, scan_options_from_environment());
}

void scan_callers_log(const std::string& path, const std::string& shown_name,
                      LogTallies& tallies, const FastScanOptions& options) {
  int fd = os_open_read(path);
  if (fd < 0) {
    throw RunStop{kExitIoError,
                  {"Cannot open (" + shown_name + "): " + std::strerror(errno) + ".",
                   "Nothing was changed."}};
  }
  ScanSource source;
  source.fd = fd;
  source.seekable = block_file_size(fd) >= 0;
  try {
    fast_scan(source, options, shown_name, tallies);
  } catch (...) {
    os_close(fd);
    throw;
  }
  os_close(fd);
  // The scan threads' tables are gone; their memory goes back now, before
  // the store and the report take theirs.
  os_release_free_memory();
}

}  // namespace quillbox
