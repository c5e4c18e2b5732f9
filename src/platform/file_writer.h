// Replacing files all or nothing.
//
// A new content goes first into a temporary file beside the file it is to
// replace (".<NAME>.<process>.<n>.tmp" in the same directory, NAME being the
// name shown), written in full and flushed to the disk. The temporary file
// is created readable and writable by the process's user alone, and then
// takes the owner and group of the file it replaces, where the process may
// give them, and then its mode (os_write.h). Only when every new content of a run is
// complete does commit_pending_files() rename the temporary files over
// their targets, in the order given, and flush the directories. Until then
// the old files are untouched; a failure removes nothing but temporary files.
//
// The functions report a failure as a Status: what could not be done
// (kCreate, kWrite, kFlush, kClose, kReplace, kSyncDirectory), the system's
// reason, and the target the new content was for (the directory, for
// kSyncDirectory); they print nothing. The caller words the failure, decides
// what it means for the run, and must call discard_pending_files() on every
// path on which it does not commit.
//
// Every system call goes through the FaultPlan when one is given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fault_plan.h"
#include "platform/status.h"

namespace quillbox {

// The most bytes one write call is given.
constexpr std::size_t kTempWriteChunk = 1 << 16;

// A complete new content waiting to take the place of `target`.
struct PendingFile {
  std::string target;  // the path of the file to replace
  std::string temp;    // the temporary file; empty once renamed or removed
  std::string shown;   // the file's name in messages
};

// A temporary file being written in pieces. An unfinished one is closed and
// removed when its writer goes (or by temp_abandon() before); once temp_end()
// has handed it over, it is the caller's. Writers move; they do not copy.
struct TempWriter {
  TempWriter() = default;
  TempWriter(const TempWriter&) = delete;
  TempWriter& operator=(const TempWriter&) = delete;
  TempWriter(TempWriter&& other) noexcept;
  TempWriter& operator=(TempWriter&& other) noexcept;
  ~TempWriter();

  int fd = -1;
  PendingFile file;
  FaultPlan* faults = nullptr;
};

// Creates the temporary file for `target`.
Status temp_begin(TempWriter& writer, const std::string& target, const std::string& shown,
                  FaultPlan* faults);
// Writes all of `bytes`, going on after short writes, in write calls of at
// most kTempWriteChunk bytes.
Status temp_write(TempWriter& writer, std::string_view bytes);
// Writes the front of `pending` while at least kTempWriteChunk bytes of it are
// unwritten, and removes what was written from it. For a content given a part
// at a time, calling this after adding each part and temp_write() for what is
// left at the end makes the same write calls as temp_write() would make for
// the whole content at once, and holds only about two chunks.
Status temp_write_part(TempWriter& writer, std::string& pending);
// Flushes the file to the disk and closes it; `done` then holds it.
Status temp_end(TempWriter& writer, PendingFile& done);
// Closes and removes an unfinished temporary file. Safe to call twice.
void temp_abandon(TempWriter& writer);

// temp_begin, temp_write and temp_end in one; on failure nothing is left.
Status write_pending_file(const std::string& target, const std::string& shown,
                          std::string_view content, FaultPlan* faults, PendingFile& done);

// Checks, before anything is renamed, that a rename can put `file` in
// place (os_can_replace()): kReplace with the reason for its target when it
// cannot. It changes nothing.
Status check_replaceable(const PendingFile& file, bool read_only_refused);

// Renames every file's temporary over its target in order, then flushes the
// targets' directories. `replaced` counts the targets now holding their new
// content; after a failed rename (kReplace, for files[replaced]) the files
// after it are not renamed.
Status commit_pending_files(std::vector<PendingFile>& files, FaultPlan* faults,
                            std::size_t& replaced);

// Removes the temporary files of `files` that were not renamed.
void discard_pending_files(std::vector<PendingFile>& files);

// True for a name this writer gives its temporary files.
bool is_temp_file_name(const std::string& name);

// Removes temporary files left in `directory` by a run that was killed.
// Call it only while holding the store lock, so that no live run's
// temporary file is taken. Files that cannot be removed are left alone; a
// directory that cannot be read is kList.
Status remove_stale_temp_files(const std::string& directory);

}  // namespace quillbox
