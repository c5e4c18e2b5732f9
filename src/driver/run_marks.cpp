#include "driver/run_marks.h"

#include "common/line_end_words.h"
#include "common/run_stop.h"
#include "common/text.h"
#include "driver/run_files.h"
#include "driver/run_words.h"
#include "platform/file_lookup.h"
#include "platform/os.h"
#include "platform/whole_file.h"
#include "scan/scan_file.h"
#include "store/log_part.h"
#include "store/mark_choice.h"

namespace quillbox {
namespace {

enum class MarksFound { kNone, kBelong, kDamaged, kStrange };

// The line ends of the log's first `size` bytes, from what the scan met.
LogLineEnds line_ends_met(const OpenLog& log, std::uint64_t size, const LineEndsMet& met) {
  LogLineEnds ends;
  const Status read = log_line_ends_met(log.file.fd, log.shown_name, 0, size, met, ends);
  if (!read.ok()) throw cannot_use(log.shown_name, read);
  return ends;
}

// Marks of the older form that name a log other than this run's are taken
// again in the new form from the log they name, when it still fits them;
// the others are of no use and are not written again. This reads each such
// log's counted part once, on the first run after the older form.
void renew_older_marks(const RunState& run, MarkSet& set) {
  for (NamedMark& named : set.logs) {
    if (!named.mark.whole || named.log_name == run.log_name) continue;
    const std::optional<std::string> path = find_run_file(run, named.log_name);
    if (!path || os_entry_kind(*path) != EntryKind::kFile) continue;
    try {
      OpenLog log = open_callers_log(*path, named.log_name);
      if (log.size >= 0 && log_fits_mark(log, named.mark)) {
        named.mark = log_mark_at(log, named.mark.bytes);
      }
    } catch (const RunStop&) {
      // Another log that cannot be read now is no reason to stop this run.
    }
  }
}

// Reads the mark file beside the store, if there is one, and takes into
// run.marks.older the marks that belong to the store there: with no store
// and none made for no store, the newest marks (a new period); with
// --store-as-is and none that belong, the newest too. kDamaged and
// kStrange give the lines that say so in `why`.
MarksFound find_marks(RunState& run, std::vector<std::string>& why) {
  run.marks.older = MarkSet{};
  const std::string* store = found_store_bytes(run);
  if (store) run.marks.older.store = store_fingerprint(*store);
  Status listing;
  const std::optional<std::string> path = find_file(run.store_directory, kMarkFileName, listing);
  stop_unless_listed(listing);
  if (!path) return MarksFound::kNone;
  std::string bytes;
  const Status read = read_whole_file(*path, 0, bytes, kMaxMarkFileBytes);
  if (read.code == StatusCode::kTooLarge) {
    why = {"The mark file (QUILLBOX.MRK) is larger than a mark file can be (" +
           grouped_number(kMaxMarkFileBytes) + " bytes): its marks cannot be used."};
    return MarksFound::kStrange;
  }
  if (!read.ok()) throw cannot_use(kMarkFileName, read);
  MarkFile marks;
  std::string wrong;
  if (!read_mark_file(bytes, marks, wrong)) {
    why = {"The mark file (QUILLBOX.MRK) cannot be trusted: " + wrong + ".",
           "Put back a copy of it that is right, or delete it: each log is then counted",
           "from its start at its next run."};
    return MarksFound::kDamaged;
  }
  if (store) adopt_older_store_form(marks, *store);
  // With no store, a set made for no store is that of a first run that did
  // not get its store in place (it failed or was killed between the two);
  // else the store was deleted: a new period, which goes on from the
  // newest marks.
  const MarkSet* set = marks_for_store(marks, run.marks.older.store);
  if (set == nullptr && (!store || run.store_as_is)) set = &marks.sets[0];
  if (set == nullptr) {
    why = {"The marks in (QUILLBOX.MRK) do not belong to this QUILLBOX.DAT: its conference",
           "totals were edited, restored from a copy or written by another program since.",
           "If QUILLBOX.DAT is right as it is, every log counted up to its marks, run",
           "QUILLBOX --new-only --store-as-is " + run.log_name + " to count what is new.",
           "Otherwise delete QUILLBOX.MRK: each log is then counted from its start."};
    return MarksFound::kStrange;
  }
  const std::optional<Fingerprint> store_now = run.marks.older.store;
  run.marks.older = *set;
  run.marks.older.store = store_now;
  run.marks.older.whole_store = false;
  renew_older_marks(run, run.marks.older);
  return MarksFound::kBelong;
}

}  // namespace

void count_new_part(RunState& run) {
  Console& c = run.console;
  lock_run_files(run);
  std::vector<std::string> why;
  const MarksFound found = find_marks(run, why);
  if (found == MarksFound::kDamaged || found == MarksFound::kStrange) {
    throw RunStop{kExitDataError, why, true};
  }
  run.marks.kept = true;
  run.marks.newest = run.marks.older;
  console_write(c, "  1. Scanning (" + run.log_name + ") for conference activity.");
  if (!fits_mark_name(run.log_name)) {
    throw RunStop{kExitDataError,
                  {"The name (" + run.log_name + ") holds a line end: it cannot be marked."}};
  }
  OpenLog log = open_callers_log(find_log_file(run), run.log_name);
  bool own = false;
  const LogMark* before =
      log.size >= 0 ? mark_to_go_on_from(run.marks.older, run.log_name, log, own) : nullptr;
  const LogPart part = new_log_part(log, before, scan_threads(scan_options_from_environment()));
  refuse_stray_lf(part.line_ends, run.log_name, part.goes_on);
  console_line(c);
  const std::string waiting = waiting_words(part.waiting) + ".";
  if (part.goes_on) {
    console_write(c, "     " + grouped_number(part.end - part.counted_before) +
                         " bytes were new after the " + grouped_number(part.counted_before) +
                         " counted before" + waiting);
  } else if (own) {
    console_write(c, "     " + run.log_name +
                         " is not the log counted before: counted from its start" + waiting);
  } else {
    console_write(c, "     " + run.log_name + " is a new log: counted from its start" + waiting);
  }
  scan_open_callers_log(log.file.fd, run.log_name, static_cast<std::int64_t>(part.begin),
                        static_cast<std::int64_t>(part.end), run.log_tallies);
  set_log_mark(run.marks.newest, run.log_name, part.mark);
}

void scan_whole_log(RunState& run, const std::string& path) {
  OpenLog log = open_callers_log(path, run.log_name);
  if (log.size <= 0) {
    // A pipe: read once, as it comes. So is a file that says it is empty
    // (as the system's own files of process data do): there is nothing to
    // mark, and what it gives is all there is.
    // Its line ends are what the scan met, the stray LF's line counted as
    // it read: the refusal comes before any file is written.
    const LineEndsMet met =
        scan_open_callers_log(log.file.fd, run.log_name, -1, -1, run.log_tallies);
    refuse_stray_lf(line_ends_met(log, 0, met), run.log_name, false);
    return;
  }
  // The scan notes the first LF that is not the end of a CR LF pair, and
  // the Ctrl-Z. A refused log is refused whatever else the scan met: a scan
  // that stopped before the end leaves the line ends to be read on their own.
  const std::uint64_t size = static_cast<std::uint64_t>(log.size);
  LineEndsMet met;
  try {
    met = scan_open_callers_log(log.file.fd, run.log_name, 0, log.size, run.log_tallies);
  } catch (...) {
    LogLineEnds ends;
    const Status read = log_line_ends(log.file.fd, run.log_name, 0, size,
                                      scan_threads(scan_options_from_environment()), ends);
    if (!read.ok()) throw cannot_use(run.log_name, read);
    refuse_stray_lf(ends, run.log_name, false);
    throw;
  }
  const LogLineEnds ends = line_ends_met(log, size, met);
  refuse_stray_lf(ends, run.log_name, false);
  if (fits_mark_name(run.log_name)) run.marks.whole = log_mark_at(log, ends.text_end);
}

void keep_marks_after_whole_count(RunState& run) {
  if (!run.marks.whole) return;
  std::vector<std::string> why;
  // Marks that cannot be trusted or belong to no store found are of no use
  // to anyone: the new file starts again from this log's mark.
  const MarksFound found = find_marks(run, why);
  if (found == MarksFound::kDamaged || found == MarksFound::kStrange) {
    run.marks.older.logs.clear();
  }
  run.marks.kept = true;
  run.marks.newest = run.marks.older;
  set_log_mark(run.marks.newest, run.log_name, *run.marks.whole);
}

void write_marks(RunState& run, std::string_view new_store_content) {
  if (!run.marks.kept) return;
  run.marks.newest.store = store_fingerprint(new_store_content);
  write_run_file_in(run, run.store_directory, kMarkFileName,
                    mark_file_content(run.marks.newest, &run.marks.older));
}

void new_only_advice(RunState& run) {
  console_line(run.console,
               "  5. (" + run.log_name +
                   ") may stay where it is: --new-only counts only what is added to it.");
}

}  // namespace quillbox
