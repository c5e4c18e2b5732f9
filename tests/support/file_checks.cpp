#include "support/file_checks.h"

#include <filesystem>

#include "platform/file_writer.h"

namespace quillbox::testing {

Files snapshot(const TempDir& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    files[name] = dir.read(name);
  }
  return files;
}

std::vector<std::string> temp_files(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.names()) {
    if (is_temp_file_name(name)) found.push_back(name);
  }
  return found;
}

}  // namespace quillbox::testing
