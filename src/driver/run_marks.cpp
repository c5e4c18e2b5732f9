#include "driver/run_marks.h"

#include "driver/run_files.h"
#include "driver/run_words.h"
#include "platform/file_lookup.h"
#include "platform/whole_file.h"
#include "scan/line_ends.h"
#include "scan/log_part.h"
#include "scan/scan_file.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

const char kWhatToDo[] =
    "Run QUILLBOX without --new-only to count a log whole once, or delete QUILLBOX.MRK";
const char kWhatToDo2[] = "to count each log from its start at its next run with --new-only.";

// The fingerprint of the QUILLBOX.DAT there; none when there is none.
std::optional<Fingerprint> store_found(const RunState& run) {
  auto path = find_run_file(run, kStoreFileName);
  if (!path) return std::nullopt;
  std::string bytes;
  const Status read = read_whole_file(*path, 0, bytes);
  if (!read.ok()) throw cannot_use(kStoreFileName, read);
  return fingerprint_of(bytes);
}

enum class MarksFound { kNone, kBelong, kStrange };

// Reads the mark file, if there is one, and takes into run.marks.older the
// marks that belong to the store there (none, and no store, when there is
// no mark file). kStrange (the file damaged, or no marks of it belong) gives
// the lines that say so in `why`.
MarksFound find_marks(RunState& run, std::vector<std::string>& why) {
  run.marks.older = MarkSet{};
  auto path = find_run_file(run, kMarkFileName);
  if (!path) return MarksFound::kNone;
  const std::optional<Fingerprint> store = store_found(run);
  run.marks.older = MarkSet{store, {}};
  std::string bytes;
  const Status read = read_whole_file(*path, 0, bytes, kMaxMarkFileBytes);
  if (read.code == StatusCode::kTooLarge) {
    why = {"The mark file (QUILLBOX.MRK) is larger than a mark file can be (" +
           grouped(kMaxMarkFileBytes) + " bytes): its marks cannot be used."};
    return MarksFound::kStrange;
  }
  if (!read.ok()) throw cannot_use(kMarkFileName, read);
  MarkFile marks;
  long bad_line = 0;
  if (!read_mark_file(bytes, marks, bad_line)) {
    why = {"The mark file (QUILLBOX.MRK) is damaged at line " + std::to_string(bad_line) +
           ": its marks cannot be used."};
    return MarksFound::kStrange;
  }
  const MarkSet* set = marks_for_store(marks, store);
  if (set == nullptr) {
    why = {"The marks in (QUILLBOX.MRK) do not belong to this QUILLBOX.DAT: it was edited,",
           "restored from a copy or written by another program since they were made."};
    return MarksFound::kStrange;
  }
  run.marks.older = *set;
  return MarksFound::kBelong;
}

}  // namespace

void count_new_part(RunState& run) {
  Console& c = run.console;
  lock_run_files(run);
  std::vector<std::string> why;
  const MarksFound found = find_marks(run, why);
  if (found == MarksFound::kStrange) {
    why.insert(why.end(), {kWhatToDo, kWhatToDo2});
    throw RunStop{kExitDataError, why, true};
  }
  if (found == MarksFound::kNone) run.marks.older.store = store_found(run);
  run.marks.kept = true;
  run.marks.newest = run.marks.older;
  console_write(c, "  1. Scanning (" + run.log_name + ") for conference activity.");
  if (!fits_mark_name(run.log_name)) {
    throw RunStop{kExitDataError,
                  {"The name (" + run.log_name + ") holds a line end: it cannot be marked."}};
  }
  const std::string path = find_log_file(run);
  const LogMark* before = find_log_mark(run.marks.older, run.log_name);
  const LogPart part = new_log_part(path, run.log_name, before);
  console_line(c);
  const std::string waiting = waiting_words(part.waiting) + ".";
  if (part.goes_on) {
    console_write(c, "     " + grouped(part.end - part.counted_before) +
                         " bytes were new after the " + grouped(part.counted_before) +
                         " counted before" + waiting);
  } else if (before != nullptr) {
    console_write(c, "     " + run.log_name +
                         " is not the log counted before: counted from its start" + waiting);
  } else {
    console_write(c, "     " + run.log_name + " is a new log: counted from its start" + waiting);
  }
  scan_callers_log_range(path, run.log_name, part.begin, part.end, run.log_tallies);
  refuse_lf_alone_log(path, run.log_name);
  set_log_mark(run.marks.newest, run.log_name, part.mark);
}

void scan_whole_log(RunState& run, const std::string& path) {
  if (find_run_file(run, kMarkFileName)) {
    const std::int64_t size = log_size(path, run.log_name);
    if (size >= 0) {
      const auto counted = static_cast<std::uint64_t>(size);
      scan_callers_log_range(path, run.log_name, 0, counted, run.log_tallies);
      // Taken now, not once the lock is held: a log rotated in between must
      // not be marked as counted.
      if (fits_mark_name(run.log_name)) {
        run.marks.whole = whole_log_mark(path, run.log_name, counted);
      }
      return;
    }
  }
  scan_callers_log(path, run.log_name, run.log_tallies);
}

void keep_marks_after_whole_count(RunState& run) {
  std::vector<std::string> why;
  // Marks that do not belong to this store are of no use to anyone: the
  // new file starts again from this log's mark.
  if (find_marks(run, why) == MarksFound::kNone) return;
  run.marks.kept = true;
  run.marks.newest = run.marks.older;
  std::vector<NamedMark>& logs = run.marks.newest.logs;
  std::erase_if(logs, [&](const NamedMark& m) { return m.log_name == run.log_name; });
  if (run.marks.whole) set_log_mark(run.marks.newest, run.log_name, *run.marks.whole);
}

void write_marks(RunState& run, std::string_view new_store_content) {
  if (!run.marks.kept) return;
  run.marks.newest.store = fingerprint_of(new_store_content);
  write_run_file(run, kMarkFileName, mark_file_content(run.marks.newest, &run.marks.older));
}

void new_only_advice(RunState& run) {
  console_line(run.console,
               "  5. (" + run.log_name +
                   ") may stay where it is: --new-only counts only what is added to it.");
}

}  // namespace quillbox
