/*
 * Makes a path absolute and tidies its text, resolving no links.
 */
#include "platform/full_path.h"

#include <filesystem>
#include <system_error>

namespace quillbox {

std::string full_directory_path(const std::string& directory) {
  std::error_code failed;
  std::filesystem::path full = std::filesystem::absolute(directory, failed);
  if (failed) return directory;
  full = full.lexically_normal();
  // A trailing separator leaves an empty filename: "/a/b/" becomes "/a/b", "/" stays.
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  return full.string();
}

}  // namespace quillbox
