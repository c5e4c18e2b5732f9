// Test support: what a BBS directory holds, for checks that a run changed
// nothing, or changed only what it should.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

namespace quillbox::testing {

// Every file of the directory (not its subdirectories) with its content.
using Files = std::map<std::string, std::string>;
Files snapshot(const TempDir& dir);

// The names in the directory that the file writer gives its temporary files.
std::vector<std::string> temp_files(const TempDir& dir);

}  // namespace quillbox::testing
