#include "scan/scan_file.h"

#include <cerrno>
#include <cstring>

#include "platform/text_reader.h"
#include "scan/scanner.h"
#include "toolkit/run_stop.h"

namespace quillbox {

void scan_callers_log(const std::string& path, const std::string& shown_name,
                      LogTallies& tallies) {
  TextReader reader;
  if (!open_reader(reader, path, shown_name)) {
    throw RunStop{kExitIoError,
                  {"Cannot open (" + shown_name + "): " + std::strerror(errno) + ".",
                   "Nothing was changed."}};
  }
  try {
    scan_reader(reader, tallies);
  } catch (...) {
    close_reader(reader);
    throw;
  }
  close_reader(reader);
}

}  // namespace quillbox
