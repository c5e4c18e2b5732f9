#include "driver/run_words.h"

#include "common/text.h"
#include "platform/file_lookup.h"
#include "platform/full_path.h"
#include "platform/os.h"

namespace quillbox {

std::string looked_in_line(const std::string& directory, const std::string& name) {
  Status listing;
  const std::string where = directory_of(path_for_writing(directory, name, listing));
  const std::string line =
      "It was looked for in the directory (" + full_directory_path(where) + ")";
  if (os_entry_kind(where) == EntryKind::kMissing) return line + ", which does not exist.";
  return line + ".";
}

std::string name_on_disk(const std::string& directory, const std::string& path) {
  if (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0) {
    const char after = path[directory.size()];
    if (after == '/' || after == os_separator()) return path.substr(directory.size() + 1);
  }
  return path;
}

std::string waiting_words(std::uint64_t waiting) {
  if (waiting == 0) return "";
  return " (" + grouped_number(waiting) + (waiting == 1 ? " byte" : " bytes") +
         " of an unfinished line wait" + (waiting == 1 ? "s" : "") + " for the next run)";
}

}  // namespace quillbox
