/*
 * Turns a test directory into a map from file name to bytes, so that states before and after a run
 * compare with plain equality. The helpers that look inside a store or a marks file split the CR
 * LF text themselves, without the program's own readers. The old-or-new check reports failures to
 * gtest itself, while the others return values for the caller to judge.
 */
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

Totals totals_of(const std::string& store) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < store.size();) {
    std::size_t cr = store.find("\r\n", at);
    if (cr == std::string::npos) cr = store.size();
    lines.push_back(store.substr(at, cr - at));
    at = cr + 2;
  }
  Totals totals;
  // Starts past the two header lines. An incomplete last triple is dropped, and a name that occurs
  // twice keeps its later counts.
  for (std::size_t i = 2; i + 2 < lines.size(); i += 3) {
    totals[lines[i]] = {lines[i + 1], lines[i + 2]};
  }
  return totals;
}

Files marks_without_files(Files files) {
  auto marks = files.find("QUILLBOX.MRK");
  if (marks == files.end()) return files;
  std::string out;
  const std::string& in = marks->second;
  for (std::size_t at = 0; at < in.size();) {
    std::size_t end = in.find("\r\n", at);
    end = end == std::string::npos ? in.size() : end + 2;
    std::string line = in.substr(at, end - at);
    if (line.starts_with("LOG ")) {
      // Replaces what stands between the first and second space, so "LOG A 7" becomes "LOG - 7".
      line.replace(4, line.find(' ', 4) - 4, "-");
    } else if (line.starts_with("CHECK ")) {
      line = "CHECK -\r\n";
    }
    out += line;
    at = end;
  }
  marks->second = out;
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
    // A missing file counts as old only if it was missing before; it never counts as new. Names
    // found only in after are not looked at.
    bool is_old = now == after.end() ? was == old_files.end()
                                     : was != old_files.end() && now->second == was->second;
    bool is_new = now != after.end() && will != new_files.end() && now->second == will->second;
    EXPECT_TRUE(is_old || is_new) << name << " is neither its old nor its new content";
  }
}

}  // namespace quillbox::testing
