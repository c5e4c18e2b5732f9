// The run's marks (store/mark_file.h): how far each callers log has been
// counted, kept in QUILLBOX.MRK beside the store's own file (in a shared
// directory when QUILLBOX.DAT is a link there), read and written under the
// store's lock, so that every node sharing a store shares its marks.
//
// A log is known by what it is, not by the name typed: the mark it goes on
// from is one it fits, whichever file it was taken of (store/mark_choice.h
// states which). A mark of the log's own file that it does not fit (the
// file rewritten, or its number given to a new file) is of no use. So after
// a rotation the old file, under its new name, still goes on from its own
// mark while the new one is counted from its start.
//
// With --new-only, count_new_part() takes the place of step 1: it takes the
// lock and the marks that belong to the QUILLBOX.DAT there, and counts the
// part of the log that follows its mark, saying on the console what it
// counted. A damaged mark file, or marks that belong to no store content
// found (the conference totals edited or restored), stop it (65) before
// anything is counted, with what to do; with --store-as-is the newest
// marks are taken as belonging to QUILLBOX.DAT as it is. With no
// QUILLBOX.DAT (a new period) the newest marks belong to the store the run
// makes.
//
// A run without --new-only marks its log too: scan_whole_log() in step 1
// counts the log as it was when opened and takes its mark at the end of
// what was counted, and keep_marks_after_whole_count(), once the lock is
// held, puts it among the marks that belong to the QUILLBOX.DAT there (or
// alone, when there are none, none belong, or the file is damaged: such
// marks are of no use to anyone). A log that is not a regular file (a pipe)
// is counted whole and not marked.
//
// write_marks() in step 3 writes the new mark file: the marks now, with the
// new store content's fingerprint, then the marks they were made from. The
// commit puts it in place after the reports and before the store.
#pragma once

#include <string>
#include <string_view>

#include "driver/run_state.h"

namespace quillbox {

void count_new_part(RunState& run);

// Step 1's scan without --new-only of the log found at `path`.
void scan_whole_log(RunState& run, const std::string& path);

void keep_marks_after_whole_count(RunState& run);

void write_marks(RunState& run, std::string_view new_store_content);

// Step 5 of a --new-only run.
void new_only_advice(RunState& run);

}  // namespace quillbox
