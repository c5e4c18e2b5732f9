// Directories as the operator can find them again: a full path, for the
// messages that say where the program looked or will write.
#pragma once

#include <string>

namespace quillbox {

// `directory` as a full path, "." and ".." steps taken out and no separator
// at its end (but for the root): relative to the process's current
// directory when it is relative. `directory` as given when the current
// directory cannot be found.
std::string full_directory_path(const std::string& directory);

}  // namespace quillbox
