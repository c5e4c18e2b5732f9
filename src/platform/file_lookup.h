// Finding files by name the way DOS finds them.
//
// Letter case does not matter in names: a name that does not exist exactly as
// given resolves, component by component, to the entry whose name matches it
// when the letters a-z and A-Z are compared without case. An exact match is
// taken first; among several case-blind matches the one that sorts first by
// its bytes. The wildcards "?" (any one character) and "*" (any run of
// characters) are honoured in the last component, again without case.
//
// Directories are separated by "\" or "/", whichever the name uses. Relative
// names are taken from `directory`; absolute names stand alone (on Windows a
// name with a drive letter too). A name that is not there (a missing
// directory part, a name holding NUL) is simply "not found": nothing is
// printed or asked. A directory that cannot be searched or read to its end
// (no permission, an I/O error; on Windows also a drive that is not ready or
// a network that is gone) is reported (see `listing` below), since the name
// may well be in it.
//
// On Windows the file system's own directory search does the matching, so
// case and wildcards follow its rules; entries that are devices count as
// missing there, as directories do everywhere. There too the path found
// has the letters on the disk, for the directories of a relative name as
// for the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace quillbox {

// Each lookup sets `listing`: ok, or kList with the directory and its errno
// when a directory that had to be listed (to match a name without case or
// a wildcard; on Windows, every search) could not be read to its end. The answer is then
// "nothing found", which the caller must not take for "not there": the name
// may well be in that directory.

// The path of the entry that `name` finds, when that entry exists and is not
// a directory.
std::optional<std::string> find_file(const std::string& directory, const std::string& name,
                                     Status& listing);

// -1 when `name` finds a file that is not a directory, 0 otherwise.
std::int16_t file_probe(const std::string& directory, const std::string& name, Status& listing);

// The path at which to write `name`: the existing entry it finds (a symbolic
// link that leads to nothing too), or else the name itself (its directory
// part resolved without case where that helps).
std::string path_for_writing(const std::string& directory, const std::string& name,
                             Status& listing);

// Where a new content of `name` goes. A program file that is a symbolic link
// is written through it: `path` is then the file the link finally names,
// followed through links to links (a relative link taken from the link's own
// directory), so that the file is replaced there and the link stays a link.
struct WriteTarget {
  std::string path;  // the file to replace, or to create
  std::string link;  // the symbolic link that `name` finds; empty when it is none
  int error = 0;     // when not 0, that link cannot be followed to an entry:
                     // ENOENT when it leads to nothing (`path` is the missing name),
                     // ELOOP when it leads on too long, or what else stopped it
  std::vector<std::string> directories;  // the directory of each entry on the way,
                                         // `name`'s own first, the file's last
};
// path_for_writing(), followed through symbolic links, which that finds too
// when they lead to nothing. (Windows: its links are left to the system.)
WriteTarget write_target(const std::string& directory, const std::string& name, Status& listing);

// The directory part of `path`: "." when it has none, "/" for the root.
std::string directory_of(const std::string& path);

// True when `a` and `b` are equal with a-z and A-Z compared without case.
bool same_name_without_case(const std::string& a, const std::string& b);

// True when `name` matches the DOS-style wildcard `pattern` without case.
bool wildcard_match(const std::string& pattern, const std::string& name);

}  // namespace quillbox
