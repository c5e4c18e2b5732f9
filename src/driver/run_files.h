// The run's hold on its files: the lock of the BBS directory, and the new
// QUILLBOX.DAT, QUILLBOX.TXT and QUILLBOX.ANS that replace the old ones all
// together at the end of the run.
//
// A program file that is a symbolic link is written through it, to the file
// the link finally names; a link that leads to nothing, or a program file
// that is not a regular file (a pipe, a device, a directory), stops the run
// (74) before anything is asked or written.
//
// lock_run_files() takes the lock of the directory that holds the store
// itself (the BBS directory, unless QUILLBOX.DAT is a link that leads
// elsewhere; kept in run.store_directory), waiting for another run up to
// RunEnv::lock_wait_ms, and clears away temporary files that a killed run
// left there and in the BBS directory. A run that has waited about a second says so on the console,
// once, on a line of its own, and then waits on quietly; one that did not
// wait prints nothing. write_run_file() puts a complete new content beside the file it is
// to replace; commit_run_files() then puts every one of them in place, the
// store last, since its replacing is the moment the run takes effect.
// release_run_files() removes whatever was not put in place and drops the
// lock; the driver calls it at every end of the run.
//
// Failures throw RunStop: 75 when the lock stays held, 74 for a link that
// cannot be followed, 73 when a file
// cannot be created, 74 when one cannot be written or put in place. The
// message names the file and the reason and says whether the totals in
// QUILLBOX.DAT were changed, so the operator knows whether the callers log
// may be run again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_state.h"
#include "report/report_rows.h"
#include "store/store_file.h"
#include "store/store_triple.h"

namespace quillbox {

// The files of the BBS directory a run may replace, the store first.
// QUILLBOX.MRK lies beside the store's own file (RunState::store_directory).
extern const char* const kRunFileNames[3];

void lock_run_files(RunState& run);

// The file that `name` finds in the BBS directory (find_file()), or
// nothing; a directory that could not be read on the way stops the run (74).
std::optional<std::string> find_run_file(const RunState& run, const std::string& name);

// Opens the QUILLBOX.DAT there as run.store_reader at the first call, which
// must come while the lock is held, and says whether there is one; later
// calls give the same answer, so the file is never opened twice in a run.
// A file that cannot be opened, or is not a regular file, stops the run.
bool open_found_store(RunState& run);

// The bytes of that QUILLBOX.DAT, read once from run.store_reader's file
// without moving its position, or nullptr when there is none. Step 3 closes
// the file once the new store and marks are written (Windows cannot put a
// file in the place of one held open).
const std::string* found_store_bytes(RunState& run);

// The callers log's path, found again once --new-only has waited for the
// store; a log gone since the run began stops the run (74).
std::string find_log_file(const RunState& run);

// Writes `content` as the new file `name` of the BBS directory (found
// without case, as the probe finds it), in a temporary file that holds it
// until the commit.
void write_run_file(RunState& run, const std::string& name, std::string_view content);

// The same in `directory` (run.store_directory, for QUILLBOX.MRK).
void write_run_file_in(RunState& run, const std::string& directory, const std::string& name,
                       std::string_view content);

// The same for a content made a part at a time: begin_run_file() creates the
// temporary file; the caller adds to `pending` and calls write_run_file_part()
// after each addition, which writes whole write calls' worth and keeps the
// rest, flushes the file to disk and returns the complete file, which
// keep_run_file() adds to the run's files as write_run_file() does. The
// write calls are the ones write_run_file() makes for the whole content. A
// file not yet ended is removed when its RunFileWriter goes, so a failure
// anywhere, the caller's own included, leaves nothing behind. These
// touch nothing of `run` but what keep_run_file() adds, so several files may
// be written at once, on threads of their own, when no faults are injected.
struct RunFileWriter {
  TempWriter temp;
  std::string pending;
};
void begin_run_file(const RunState& run, RunFileWriter& file, const std::string& name);
void write_run_file_part(RunFileWriter& file);
PendingFile end_run_file(RunFileWriter& file);
void keep_run_file(RunState& run, const PendingFile& done);

// The report rows of the new QUILLBOX.DAT that step 3 wrote (run.new_store,
// the bytes written), one per triple in file order, added to `table`; its
// header lines are skipped.
void read_new_store_rows(RunState& run, ReportRowTable& table);

// Puts the new files in place: the reports, then QUILLBOX.MRK, then
// QUILLBOX.DAT. First every target is checked (check_replaceable(); a
// read-only QUILLBOX.DAT is refused), and a stop then replaces nothing.
// When a rename still fails, throws its stop (74), having set
// run.store_replaced to whether QUILLBOX.DAT went in before it; when files
// went in but the store did not, the stop's last line names them and says
// that the next run brings the reports back in line with QUILLBOX.DAT. The
// driver ends the stop's message with files_outcome().
void commit_run_files(RunState& run);

void release_run_files(RunState& run);

// The sentence that ends a stop's message: whether QUILLBOX.DAT was changed,
// so whether the callers log may be run again.
const char* files_outcome(const RunState& run);

}  // namespace quillbox
