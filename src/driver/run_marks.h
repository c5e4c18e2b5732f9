// The run's marks (store/mark_file.h): how far each callers log has been
// counted, kept in QUILLBOX.MRK beside the totals they belong to.
//
// With --new-only, count_new_part() takes the place of step 1: it takes the
// lock, finds the marks that belong to the QUILLBOX.DAT there (stopping, 65,
// before anything is counted when none do or the mark file is damaged, with
// what to do), and counts the part of the log that follows its mark
// (scan/log_part.h), saying on the console what it counted.
//
// A run without --new-only keeps an existing mark file true:
// scan_whole_log() in step 1 counts the log as it is when the step begins and
// takes its mark at the end of what was counted, straight after the count,
// and keep_marks_after_whole_count(), once the lock is held, takes the marks
// that belong to the QUILLBOX.DAT there and puts the log's mark among them.
// When none belong to it, or the file is damaged, the new mark file holds
// this log's mark alone. Without a mark file nothing of this happens.
//
// write_marks() in step 3 writes the new mark file beside the new store's
// content: the marks now, with that content's fingerprint, then the marks
// they were made from. The commit puts it in place after the reports and
// before the store.
#pragma once

#include <string_view>

#include "driver/run_state.h"

namespace quillbox {

void count_new_part(RunState& run);

// Step 1's scan without --new-only: with a mark file there, the bytes the
// log holds as the scan begins, and their mark; else as far as the log goes.
void scan_whole_log(RunState& run, const std::string& path);

void keep_marks_after_whole_count(RunState& run);

void write_marks(RunState& run, std::string_view new_store_content);

// Step 5 of a --new-only run.
void new_only_advice(RunState& run);

}  // namespace quillbox
