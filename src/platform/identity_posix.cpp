#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "platform/identity.h"
#include "platform/whole_file.h"

namespace quillbox {
namespace {

// The fields of one line of a colon-separated system file.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t colon = line.find(':');
    fields.push_back(line.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    line.remove_prefix(colon + 1);
  }
}

bool number_of(std::string_view text, unsigned long& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// The bytes of the system file `path`; none when it cannot be read.
std::string system_file(const char* path) {
  std::string bytes;
  if (!read_whole_file(path, 0, bytes).ok()) bytes.clear();
  return bytes;
}

// The fields of the next line of a system file's `rest`, which then starts
// after that line; false when no line is left.
bool next_entry(std::string_view& rest, std::vector<std::string_view>& fields) {
  if (rest.empty()) return false;
  const std::size_t end = rest.find('\n');
  fields = fields_of(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return true;
}

// The groups of the user `uid`: its own group first, then those that name
// it as a member. A user the files do not know has `gid` alone.
std::vector<gid_t> groups_of(unsigned long uid, unsigned long& gid) {
  std::vector<std::string_view> f;
  std::string name;
  const std::string passwd = system_file("/etc/passwd");
  for (std::string_view rest(passwd); name.empty() && next_entry(rest, f);) {
    unsigned long u = 0, g = 0;
    if (f.size() >= 4 && number_of(f[2], u) && u == uid && number_of(f[3], g)) {
      name = std::string(f[0]);
      gid = g;
    }
  }
  std::vector<gid_t> groups{static_cast<gid_t>(gid)};
  if (name.empty()) return groups;
  const std::string group_file = system_file("/etc/group");
  for (std::string_view rest(group_file); next_entry(rest, f);) {
    unsigned long g = 0;
    if (f.size() < 4 || !number_of(f[2], g)) continue;
    std::string_view members = f[3];
    while (!members.empty()) {
      const std::size_t comma = members.find(',');
      if (members.substr(0, comma) == name &&
          std::find(groups.begin(), groups.end(), static_cast<gid_t>(g)) == groups.end()) {
        groups.push_back(static_cast<gid_t>(g));
      }
      if (comma == std::string_view::npos) break;
      members.remove_prefix(comma + 1);
    }
  }
  return groups;
}

bool refused_check() {
  errno = EPERM;
  return false;
}

}  // namespace

bool os_running_as_root() { return ::geteuid() == 0; }

bool os_directory_writers(const std::string& path, DirectoryWriters& writers) {
  writers = DirectoryWriters{};
  struct stat st;
  if (path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return false;
  }
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return false;
  writers.owner = st.st_uid;
  writers.group = st.st_gid;
  writers.others = st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return true;
}

bool os_become_user(unsigned long uid, unsigned long gid) {
  const std::vector<gid_t> groups = groups_of(uid, gid);
  const auto user = static_cast<uid_t>(uid);
  const auto group = static_cast<gid_t>(gid);
  if (::setgroups(groups.size(), groups.data()) != 0) return false;
  if (::setgid(group) != 0) return false;
  if (::setuid(user) != 0) return false;
  if (::getuid() != user || ::geteuid() != user || ::getgid() != group || ::getegid() != group) {
    return refused_check();
  }
  std::vector<gid_t> now(groups.size() + 1);
  const int count = ::getgroups(static_cast<int>(now.size()), now.data());
  if (count < 0 || static_cast<std::size_t>(count) != groups.size()) return refused_check();
  for (int i = 0; i < count; ++i) {
    if (std::find(groups.begin(), groups.end(), now[i]) == groups.end()) return refused_check();
  }
  // For good: root cannot be had back.
  if (user != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) return refused_check();
  return true;
}

}  // namespace quillbox
#endif
