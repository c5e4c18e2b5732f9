// The words of the run's messages that say where and how much: the
// directory a file was looked for in, a file's name as it is on the disk,
// byte counts.
#pragma once

#include <cstdint>
#include <string>

namespace quillbox {

// The line that follows "File (NAME) not found!": the directory that `name`
// was looked for in, taken from the run's `directory`, as a full path, and
// whether that directory is there at all.
std::string looked_in_line(const std::string& directory, const std::string& name);

// The file at `path`, found from the run's `directory`, named as the
// operator would name it there: `path` without `directory` at its start, so
// in the letters it has on the disk.
std::string name_on_disk(const std::string& directory, const std::string& path);

// What a --new-only run adds to the sentence that says how much of the log
// it counted when `waiting` bytes of an unfinished last line are left for a
// later run: " (15 bytes of an unfinished line wait for the next run)", or
// nothing when none are.
std::string waiting_words(std::uint64_t waiting);

}  // namespace quillbox
