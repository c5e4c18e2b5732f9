#include "driver/run_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/run_stop.h"
#include "platform/file_lookup.h"
#include "platform/file_type.h"
#include "platform/text_reader.h"
#include "platform/whole_file.h"
#include "store/mark_file.h"
#include "store/store_file.h"
#include "store/store_read_back.h"

namespace quillbox {

const char* const kRunFileNames[3] = {kStoreFileName, "QUILLBOX.TXT", "QUILLBOX.ANS"};

namespace {

// How long a run waits for the lock before it says that it is waiting.
constexpr int kLockNoticeAfterMs = 1000;

std::string wait_text(int wait_ms) {
  if (wait_ms >= 1000 && wait_ms % 1000 == 0) return std::to_string(wait_ms / 1000) + " seconds";
  return std::to_string(wait_ms) + " milliseconds";
}

// The file that `name` of `directory` is written to, followed through a
// symbolic link; a link that cannot be followed stops the run.
std::string file_target(const std::string& directory, const std::string& name) {
  Status listing;
  WriteTarget target = write_target(directory, name, listing);
  stop_unless_listed(listing);
  if (target.error == ENOENT) {
    throw RunStop{
        kExitIoError,
        {"The symbolic link (" + name + ") leads to (" + target.path + "), which does not exist."}};
  }
  if (target.error != 0) {
    throw RunStop{kExitIoError,
                  {"Cannot follow the symbolic link (" + name +
                   "): " + std::string(std::strerror(target.error)) + "."}};
  }
  // A program file is a regular file: a pipe or a device in its place would
  // hold the run, or feed it, for ever.
  const FileType type = os_path_type(target.path);
  if (type != FileType::kMissing && type != FileType::kRegular) {
    throw cannot_use(name, not_regular(target.path, type));
  }
  return target.path;
}

std::string run_file_target(const RunState& run, const std::string& name) {
  return file_target(run.env->directory, name);
}

// The stop for a new file `shown` that could not be written or put in
// place, as the file writer reported it.
RunStop new_file_stop(const Status& status, const std::string& shown) {
  if (status.error == EBUSY && status.code != StatusCode::kSyncDirectory) return in_use(shown);
  std::string what;
  int exit_status = kExitIoError;
  switch (status.code) {
    case StatusCode::kCreate:
      what = "Cannot create a file for the new (" + shown + ")";
      exit_status = kExitCantCreate;
      break;
    case StatusCode::kWrite:
    case StatusCode::kClose:
      what = "Cannot write the new (" + shown + ")";
      break;
    case StatusCode::kFlush:
      what = "Cannot flush the new (" + shown + ") to disk";
      break;
    case StatusCode::kReplace:
      if (status.error == EROFS) {
        return RunStop{exit_status, {"Cannot replace (" + shown + "): it is read-only."}};
      }
      what = "Cannot replace (" + shown + ")";
      break;
    case StatusCode::kSyncDirectory:
      what = "Cannot flush the directory of the new files to disk";
      break;
    default:
      what = "Cannot write the new (" + shown + ")";
      exit_status = kExitInternal;
      break;
  }
  return RunStop{exit_status, {what + ": " + std::strerror(status.error) + "."}};
}

}  // namespace

std::optional<std::string> find_run_file(const RunState& run, const std::string& name) {
  Status listing;
  std::optional<std::string> found = find_file(run.env->directory, name, listing);
  stop_unless_listed(listing);
  return found;
}

bool open_found_store(RunState& run) {
  if (!run.store_looked_for) {
    if (auto path = find_run_file(run, kStoreFileName)) {
      const Status opened = open_reader(run.store_reader, *path, kStoreFileName);
      if (!opened.ok()) throw cannot_use(kStoreFileName, opened);
      run.store_there = true;
    }
    run.store_looked_for = true;
  }
  return run.store_there;
}

const std::string* found_store_bytes(RunState& run) {
  if (!open_found_store(run)) return nullptr;
  if (!run.store_bytes) {
    std::string bytes;
    const Status read =
        read_whole_open_file(run.store_reader.file.fd, run.store_reader.path, bytes);
    if (!read.ok()) throw cannot_read(kStoreFileName, read.error);
    run.store_bytes = std::move(bytes);
  }
  return &*run.store_bytes;
}

std::string find_log_file(const RunState& run) {
  auto path = find_run_file(run, run.log_name);
  if (!path) {
    throw RunStop{kExitIoError,
                  {"File (" + run.log_name + ") disappeared before it could be read."}};
  }
  return *path;
}

void lock_run_files(RunState& run) {
  // Every file must be one that can be written before anything is asked
  // or written. The lock is that of the directory that holds the store
  // itself, so that runs reaching one store through links take turns too.
  std::string store;
  for (const char* name : kRunFileNames) {
    const std::string target = run_file_target(run, name);
    if (name == kRunFileNames[0]) store = target;
  }
  const std::string directory = directory_of(store);
  file_target(directory, kMarkFileName);
  const int wait_ms = run.env->lock_wait_ms;
  Status locked = lock_store(run.store_lock, directory, std::min(wait_ms, kLockNoticeAfterMs));
  // A lock file that another program holds (EBUSY) is waited for as well.
  const auto waits = [](const Status& s) {
    return s.code == StatusCode::kBusy || s.error == EBUSY;
  };
  if (waits(locked) && wait_ms > kLockNoticeAfterMs) {
    Console& c = run.console;
    if (c.column != 0) console_line(c);
    const std::string holder = locked.error == EBUSY ? "(" + std::string(kStoreLockFileName) +
                                                           ") is in use by another program"
                                                     : "QUILLBOX.DAT is in use by another run";
    console_line(c, holder + "; waiting up to " + wait_text(wait_ms) + ".");
    locked = lock_store(run.store_lock, directory, wait_ms - kLockNoticeAfterMs);
  }
  if (locked.code == StatusCode::kBusy) {
    throw RunStop{kExitLocked,
                  {"QUILLBOX.DAT is in use by another run of QUILLBOX (waited " +
                   wait_text(run.env->lock_wait_ms) + ")."}};
  }
  const std::string lock_file = kStoreLockFileName;
  if (!locked.ok() && lock_file.empty()) {
    throw RunStop{kExitIoError,
                  {"Cannot lock the BBS directory for (QUILLBOX.DAT): " +
                   std::string(std::strerror(locked.error)) + "."}};
  }
  if (locked.error == EBUSY) throw in_use(lock_file);
  if (!locked.ok()) {
    throw RunStop{kExitIoError,
                  {"Cannot lock the BBS directory with (" + lock_file +
                   "): " + std::string(std::strerror(locked.error)) + "."}};
  }
  // Temporary files of a killed run lie beside the store or in the BBS
  // directory; only runs that hold this lock write there.
  run.store_directory = directory;
  stop_unless_listed(remove_stale_temp_files(directory));
  if (directory != run.env->directory)
    stop_unless_listed(remove_stale_temp_files(run.env->directory));
}

void write_run_file(RunState& run, const std::string& name, std::string_view content) {
  write_run_file_in(run, run.env->directory, name, content);
}

void write_run_file_in(RunState& run, const std::string& directory, const std::string& name,
                       std::string_view content) {
  PendingFile done;
  std::string target = file_target(directory, name);
  const Status written = write_pending_file(target, name, content, run.env->faults, done);
  if (!written.ok()) throw new_file_stop(written, name);
  run.pending_files.push_back(done);
}

void begin_run_file(const RunState& run, RunFileWriter& file, const std::string& name) {
  std::string target = run_file_target(run, name);
  file.pending.clear();
  file.pending.reserve(2 * kTempWriteChunk);
  const Status begun = temp_begin(file.temp, target, name, run.env->faults);
  if (!begun.ok()) throw new_file_stop(begun, name);
}

void write_run_file_part(RunFileWriter& file) {
  if (file.pending.size() < kTempWriteChunk) return;
  const Status written = temp_write_part(file.temp, file.pending);
  if (!written.ok()) throw new_file_stop(written, file.temp.file.shown);
}

PendingFile end_run_file(RunFileWriter& file) {
  PendingFile done;
  Status status = temp_write(file.temp, file.pending);
  if (status.ok()) status = temp_end(file.temp, done);
  if (!status.ok()) throw new_file_stop(status, file.temp.file.shown);
  file.pending = std::string{};
  return done;
}

void keep_run_file(RunState& run, const PendingFile& done) { run.pending_files.push_back(done); }

void read_new_store_rows(RunState& run, ReportRowTable& table) {
  reserve_report_rows(table, run.new_store_triples, run.new_store.size());
  // The rows take the count lines without their blanks.
  StoreReadBack back;
  open_store_read_back(back, run.new_store);
  StoreTripleView triple;
  while (next_store_triple(back, triple)) {
    add_report_row(table, triple.name, triple.joins, triple.messages);
  }
}

void commit_run_files(RunState& run) {
  // The reports first, the store last, and the marks just before it: a
  // run ended between the two leaves marks that still hold the set that
  // belongs to the old store.
  auto rank = [](const PendingFile& f) {
    return f.shown == kStoreFileName ? 2 : f.shown == kMarkFileName ? 1 : 0;
  };
  std::stable_sort(run.pending_files.begin(), run.pending_files.end(),
                   [&](const PendingFile& a, const PendingFile& b) { return rank(a) < rank(b); });
  // Every target must be one that can be replaced before the first is: a
  // store that cannot take its new totals after the reports took theirs
  // would leave the reports ahead of it. A read-only QUILLBOX.DAT is the
  // operator's to release; read-only reports are replaced and stay so.
  for (const PendingFile& file : run.pending_files) {
    const Status can = check_replaceable(file, file.shown == kStoreFileName);
    if (!can.ok()) throw new_file_stop(can, file.shown);
  }
  std::size_t replaced = 0;
  const Status committed = commit_pending_files(run.pending_files, run.env->faults, replaced);
  bool store_replaced = false;
  for (std::size_t i = 0; i < replaced; ++i) {
    if (run.pending_files[i].shown == kStoreFileName) store_replaced = true;
  }
  run.store_replaced = store_replaced;
  if (!committed.ok()) {
    const std::string shown =
        replaced < run.pending_files.size() ? run.pending_files[replaced].shown : "";
    RunStop stop = new_file_stop(committed, shown);
    if (replaced > 0 && !store_replaced) {
      // Some files went in, the store did not: it stays the truth.
      std::string names;
      for (std::size_t i = 0; i < replaced; ++i) {
        if (i > 0) names += i + 1 == replaced ? " and " : ", ";
        names += run.pending_files[i].shown;
      }
      stop.lines.push_back("Replaced before the stop: " + names +
                           "; the next run brings the reports back in line with QUILLBOX.DAT.");
    }
    throw stop;
  }
  run.pending_files.clear();
}

const char* files_outcome(const RunState& run) {
  return run.store_replaced ? kStoreChanged : kStoreNotChanged;
}

void release_run_files(RunState& run) {
  discard_pending_files(run.pending_files);
  run.pending_files.clear();
  unlock_store(run.store_lock);
}

}  // namespace quillbox
