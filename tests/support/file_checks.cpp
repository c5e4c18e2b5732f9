#include "support/file_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/file_writer.h"
#include "platform/store_lock.h"

namespace quillbox::testing {

Files snapshot(const TempDir& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    if (name == kStoreLockFileName) continue;  // Windows' lock file stays by design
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

void check_old_or_new(const Files& after, const Files& old_files, const Files& new_files) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : old_files) names.insert(name);
  for (const auto& [name, bytes] : new_files) names.insert(name);
  for (const std::string& name : names) {
    auto now = after.find(name);
    auto was = old_files.find(name);
    auto will = new_files.find(name);
    bool is_old = now == after.end() ? was == old_files.end()
                                     : was != old_files.end() && now->second == was->second;
    bool is_new = now != after.end() && will != new_files.end() && now->second == will->second;
    EXPECT_TRUE(is_old || is_new) << name << " is neither its old nor its new content";
  }
}

}  // namespace quillbox::testing
