#include "driver/run_identity.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/run_stop.h"
#include "driver/run_files.h"
#include "platform/file_lookup.h"
#include "platform/identity.h"
#include "store/mark_file.h"

namespace quillbox {
namespace {

RunStop refused(const std::string& why, const std::string& directory) {
  return RunStop{
      kExitNoPermission,
      {"QUILLBOX will not run as root here: " + why,
       "Run it as the BBS user, or make (" + directory + ") writable by its owner only."},
      true};
}

// Adds the directories that `name` of `from` leads through to
// `directories`, each once, and returns where it leads.
WriteTarget add_directories_on_the_way(std::vector<std::string>& directories,
                                       const std::string& from, const char* name) {
  Status listing;
  WriteTarget target = write_target(from, name, listing);
  stop_unless_listed(listing);
  for (const std::string& directory : target.directories) {
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(directory);
    }
  }
  return target;
}

// The BBS directory, then the directories the program files' links lead
// through, each once: QUILLBOX.MRK's from the directory of the store's own
// file, where it lies.
std::vector<std::string> directories_to_trust(const RunState& run) {
  std::vector<std::string> directories{run.env->directory};
  std::string store_path;
  for (const char* name : kRunFileNames) {
    const WriteTarget target = add_directories_on_the_way(directories, run.env->directory, name);
    if (name == kRunFileNames[0] && target.error == 0) store_path = target.path;
  }
  if (!store_path.empty()) {
    add_directories_on_the_way(directories, directory_of(store_path), kMarkFileName);
  }
  return directories;
}

}  // namespace

void take_run_identity(const RunState& run) {
  if (!os_running_as_root()) return;
  std::optional<DirectoryWriters> owner;
  std::string owners_directory;
  for (const std::string& directory : directories_to_trust(run)) {
    DirectoryWriters writers;
    // A directory that is not there holds nothing to be turned against
    // anyone; the link that leads into it stops the run later.
    if (!os_directory_writers(directory, writers) || !writers.others) continue;
    if (writers.owner == 0) {
      throw refused("(" + directory + ") belongs to root and others can write it.", directory);
    }
    if (owner && owner->owner != writers.owner) {
      throw refused(
          "(" + owners_directory + ") and (" + directory + ") can be written by different users.",
          directory);
    }
    if (!owner) {
      owner = writers;
      owners_directory = directory;
    }
  }
  if (!owner) return;
  if (!os_become_user(owner->owner, owner->group)) {
    throw refused("it cannot take on the identity of the owner of (" + owners_directory +
                      "): " + std::strerror(errno) + ".",
                  owners_directory);
  }
}

}  // namespace quillbox
