#include "platform/file_lookup.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/letter_case.h"
#include "platform/os.h"

namespace quillbox {
namespace {

// How many links one name may lead through, as the system allows.
constexpr int kMostLinkHops = 40;

}  // namespace

std::string directory_of(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/' || c == os_separator()) return i == 1 ? path.substr(0, 1) : path.substr(0, i - 1);
  }
  return ".";
}

WriteTarget write_target(const std::string& directory, const std::string& name, Status& listing) {
  WriteTarget target;
  target.path = path_for_writing(directory, name, listing);
  if (!listing.ok()) return target;
  target.directories.push_back(directory_of(target.path));
  std::string to;
  for (int hops = 0; os_read_link(target.path, to); ++hops) {
    if (hops == 0) target.link = target.path;
    if (hops == kMostLinkHops || to.empty()) {
      target.error = to.empty() ? ENOENT : ELOOP;
      return target;
    }
    target.path = to.front() == '/' ? to : directory_of(target.path) + '/' + to;
    target.directories.push_back(directory_of(target.path));
  }
  // EINVAL: the chain ends at an entry that is not a link.
  if (!target.link.empty() && errno != EINVAL) target.error = errno;
  return target;
}

bool same_name_without_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (capital_of(a[i]) != capital_of(b[i])) return false;
  }
  return true;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
  // Iterative matcher with one backtrack point for the last "*".
  std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || capital_of(pattern[p]) == capital_of(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// On Windows the file system itself finds names without case and honours
// wildcards: file_lookup_windows.cpp asks it directly. What follows does the
// same on file systems that tell case apart.
#ifndef _WIN32
namespace {

// DOS names separate directories with "\"; names written for this system
// use "/". Both are taken, so that a path built the DOS way (".\CNAMES",
// "BBS\CNAMES") finds the file here too.
bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_wildcard(const std::string& s) { return s.find_first_of("?*") != std::string::npos; }

std::string join(const std::string& base, const std::string& part) {
  if (base.empty()) return part;
  if (is_separator(base.back())) return base + part;
  return base + os_separator() + part;
}

std::vector<std::string> split_components(const std::string& name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (is_separator(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(current);  // the last component, possibly empty
  return parts;
}

// The entry of `dir` that `part` names: exact first, else the first case-blind
// (or wildcard) match in byte order that `accept` allows.
template <typename Accept>
std::optional<std::string> match_in(const std::string& dir, const std::string& part, bool wildcards,
                                    Accept accept, Status& listing) {
  if (!wildcards) {
    std::string exact = join(dir, part);
    if (accept(exact)) return exact;
  }
  std::vector<std::string> names;
  if (!os_list_directory(dir, names)) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    // A directory that is there but cannot be read may hold the name: an
    // empty listing would make a file that exists "not found".
    listing = failed(StatusCode::kList, dir);
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    bool hit = wildcards ? wildcard_match(part, n) : same_name_without_case(part, n);
    if (hit) {
      std::string path = join(dir, n);
      if (accept(path)) return path;
    }
  }
  return std::nullopt;
}

// Resolves every directory component of `name`; returns the directory path
// and the last component. nullopt when a directory part cannot be found.
std::optional<std::pair<std::string, std::string>> resolve_directories(const std::string& directory,
                                                                       const std::string& name,
                                                                       Status& listing) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::string base;
  if (os_is_absolute(name)) {
    base = std::string(1, os_separator());
  } else {
    base = directory.empty() ? std::string(".") : directory;
  }
  std::vector<std::string> parts = split_components(name);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == "." || part == "..") {
      base = join(base, part);
      continue;
    }
    auto found = match_in(
        base, part, false,
        [](const std::string& p) { return os_entry_kind(p) == EntryKind::kDirectory; }, listing);
    if (!found) return std::nullopt;
    base = *found;
  }
  return std::make_pair(base, parts.back());
}

bool is_file(const std::string& path) {
  EntryKind kind = os_entry_kind(path);
  return kind == EntryKind::kFile || kind == EntryKind::kOther;
}

bool is_link(const std::string& path) {
  std::string target;
  return os_read_link(path, target);
}

}  // namespace

std::optional<std::string> find_file(const std::string& directory, const std::string& name,
                                     Status& listing) {
  listing = Status{};
  if (name.empty()) return std::nullopt;
  auto resolved = resolve_directories(directory, name, listing);
  if (!resolved) return std::nullopt;
  const auto& [dir, last] = *resolved;
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return match_in(dir, last, has_wildcard(last), is_file, listing);
}

std::int16_t file_probe(const std::string& directory, const std::string& name, Status& listing) {
  return find_file(directory, name, listing) ? -1 : 0;
}

std::string path_for_writing(const std::string& directory, const std::string& name,
                             Status& listing) {
  if (auto found = find_file(directory, name, listing)) return *found;
  if (!listing.ok()) return {};
  if (auto resolved = resolve_directories(directory, name, listing)) {
    const auto& [dir, last] = *resolved;
    if (!last.empty() && !has_wildcard(last)) {
      if (auto link = match_in(dir, last, false, is_link, listing)) return *link;
    }
    if (!listing.ok()) return {};
    return join(dir, last);
  }
  if (!listing.ok()) return {};
  return os_is_absolute(name) ? name : join(directory.empty() ? "." : directory, name);
}

#endif  // !_WIN32

}  // namespace quillbox
