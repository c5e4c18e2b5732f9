// Test support: what a BBS directory holds, for checks that a run changed
// nothing, or changed only what it should.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"

namespace quillbox::testing {

// Every file of the directory (not its subdirectories) with its content.
using Files = std::map<std::string, std::string>;
Files snapshot(const TempDir& dir);

// The totals a store's bytes hold, by conference name: its join and
// message count lines; the order of the triples aside.
using Totals = std::map<std::string, std::pair<std::string, std::string>>;
Totals totals_of(const std::string& store);

// Fails the test for every file of `old_files` or `new_files` whose content
// in `after` is neither its old content (or absence) nor its new content.
void check_old_or_new(const Files& after, const Files& old_files, const Files& new_files);

// `files` with the file each mark in QUILLBOX.MRK names, and the check line
// that covers them, blanked: what runs over the same bytes in two
// directories leave alike.
Files marks_without_files(Files files);

// The names in the directory that the file writer gives its temporary files.
std::vector<std::string> temp_files(const TempDir& dir);

}  // namespace quillbox::testing
