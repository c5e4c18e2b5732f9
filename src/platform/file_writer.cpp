/*
 * A new content passes from temp_begin through temp_write or temp_write_part to temp_end, and
 * then, as a PendingFile, to commit_pending_files. Whoever holds a non-empty temp name has to
 * remove that file, so handing it over, renaming it or removing it clears the name. The steps
 * report by Status, and injected() stands before the create, write, flush and rename calls so that
 * a FaultPlan can make one of them fail. Temporary names carry a process number and a counter
 * shared by the whole process, and is_temp_file_name() takes them apart again for the cleanup of
 * stale files.
 */
#include "platform/file_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/file_lookup.h"
#include "platform/os.h"
#include "platform/os_write.h"

namespace quillbox {
namespace {

constexpr int kMaxNameTries = 100;
const char kTempSuffix[] = ".tmp";
const char kProgramPrefix[] = "QUILLBOX.";

std::atomic<unsigned long> temp_counter{0};

bool is_separator(char c) { return c == '/' || c == os_separator(); }

std::string name_of(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_separator(path[i - 1])) return path.substr(i);
  }
  return path;
}

std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && is_separator(directory.back())) return directory + name;
  return directory + os_separator() + name;
}

// Counts a call of one kind and tells whether the plan makes it fail.
bool injected(FaultPlan* plan, int FaultPlan::*trigger, int FaultPlan::*count) {
  if (plan == nullptr) return false;
  // Counting starts at 1 and a trigger of 0 never fires. File and directory flushes share one
  // count: with two files written under one plan, fail_fsync = 3 fails the first directory flush
  // of the commit.
  int n = ++(plan->*count);
  if (plan->*trigger != 0 && n == plan->*trigger) {
    if (plan->kill) os_kill_self();
    errno = plan->error;
    return true;
  }
  return false;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_temp_file_name(const std::string& name) {
  const std::string_view suffix(kTempSuffix);
  std::string_view s(name);
  if (s.size() < 1 + suffix.size() || s.front() != '.' ||
      s.substr(s.size() - suffix.size()) != suffix) {
    return false;
  }
  // Parsed from the back, because NAME may have dots of its own: ".QUILLBOX.LOG.812.3.tmp" loses
  // its first dot and suffix, then "3", then "812", which leaves "QUILLBOX.LOG".
  s = s.substr(1, s.size() - 1 - suffix.size());  // NAME.EXT.<process>.<n>
  std::size_t last = s.rfind('.');
  if (last == std::string_view::npos || !all_digits(s.substr(last + 1))) return false;
  s = s.substr(0, last);
  std::size_t process = s.rfind('.');
  if (process == std::string_view::npos || !all_digits(s.substr(process + 1))) return false;
  s = s.substr(0, process);
  const std::string_view prefix(kProgramPrefix);
  // The prefix alone is not enough; at least one character has to follow it.
  return s.size() > prefix.size() &&
         same_name_without_case(std::string(s.substr(0, prefix.size())), std::string(prefix));
}

Status temp_begin(TempWriter& writer, const std::string& target, const std::string& shown,
                  FaultPlan* faults) {
  // Assigning a fresh writer abandons what this one still held, closing and removing it.
  writer = TempWriter{};
  writer.faults = faults;
  writer.file.target = target;
  writer.file.shown = shown;
  if (injected(faults, &FaultPlan::fail_create, &FaultPlan::creates)) {
    return failed(StatusCode::kCreate, target);
  }
  const std::string directory = directory_of(target);
  // Named after the program's own name for the file rather than the name
  // it has where a link leads, so that a later run knows it for one of its
  // temporary files wherever it lies.
  std::string base(1, '.');
  base.append(name_of(shown.empty() ? target : shown));
  base.append(1, '.').append(std::to_string(os_process_id()));
  base.append(1, '.');
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    std::string temp = join(directory, base + std::to_string(++temp_counter) + kTempSuffix);
    int fd = os_create_new(temp);
    if (fd >= 0) {
      os_give_mode(fd, target);
      writer.fd = fd;
      writer.file.temp = temp;
      return Status{};
    }
    // Only a name already taken is worth another try, as the counter gives a new one each time;
    // any other error ends the loop.
    if (errno != EEXIST) break;
  }
  return failed(StatusCode::kCreate, target);
}

namespace {

// A failed write call, with the system's reason as errno tells it.
long write_failed(const TempWriter& writer, Status& status) {
  status = failed(StatusCode::kWrite, writer.file.target);
  return -1;
}

// One write call for the front of `bytes` (at most kTempWriteChunk of them): the
// number of bytes it took, 0 when it was interrupted, -1 when it failed.
long temp_write_once(TempWriter& writer, std::string_view bytes, Status& status) {
  std::size_t ask = std::min(bytes.size(), kTempWriteChunk);
  if (injected(writer.faults, &FaultPlan::fail_write, &FaultPlan::writes)) {
    return write_failed(writer, status);
  }
  FaultPlan* plan = writer.faults;
  // injected() has already counted this call, so short_write = 1 means the first. Half of 65536
  // asks for 32768 bytes; a single byte stays 1, since a write of 0 would be taken for a full disk
  // below.
  if (plan != nullptr && plan->short_write != 0 && plan->writes == plan->short_write) {
    ask = std::max<std::size_t>(1, ask / 2);
  }
  long n = os_write(writer.fd, bytes.data(), ask);
  if (n < 0) {
    if (errno == EINTR) return 0;
    return write_failed(writer, status);
  }
  if (n == 0) {
    errno = ENOSPC;  // a write that takes nothing will not take more later
    return write_failed(writer, status);
  }
  return n;
}

}  // namespace

Status temp_write(TempWriter& writer, std::string_view bytes) {
  Status status;
  while (!bytes.empty()) {
    long n = temp_write_once(writer, bytes, status);
    if (n < 0) return status;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return status;
}

Status temp_write_part(TempWriter& writer, std::string& pending) {
  Status status;
  std::size_t done = 0;
  // Only full chunks go out: of 150000 pending bytes, two calls of 65536 leave 18928 for later, if
  // neither is short. After a failure, what was written before it is still removed from pending.
  while (pending.size() - done >= kTempWriteChunk) {
    long n = temp_write_once(writer, std::string_view(pending).substr(done), status);
    if (n < 0) break;
    done += static_cast<std::size_t>(n);
  }
  pending.erase(0, done);
  return status;
}

Status temp_end(TempWriter& writer, PendingFile& done) {
  if (injected(writer.faults, &FaultPlan::fail_fsync, &FaultPlan::fsyncs) ||
      os_fsync(writer.fd) != 0) {
    return failed(StatusCode::kFlush, writer.file.target);
  }
  // The writer forgets the descriptor before closing it, so that its destructor cannot close the
  // same number again after a failed close. The temporary name stays until the close succeeds, and
  // until then the destructor still removes the file.
  int fd = writer.fd;
  writer.fd = -1;
  if (os_close(fd) != 0) return failed(StatusCode::kClose, writer.file.target);
  done = writer.file;
  writer.file.temp.clear();
  return Status{};
}

TempWriter::TempWriter(TempWriter&& other) noexcept { *this = std::move(other); }

TempWriter& TempWriter::operator=(TempWriter&& other) noexcept {
  if (this == &other) return *this;
  // What this writer held goes first; the exchanges then leave the other with no descriptor and no
  // name, so its destructor touches nothing.
  temp_abandon(*this);
  fd = std::exchange(other.fd, -1);
  file = std::exchange(other.file, PendingFile{});
  faults = other.faults;
  return *this;
}

TempWriter::~TempWriter() { temp_abandon(*this); }

void temp_abandon(TempWriter& writer) {
  if (writer.fd >= 0) os_close(writer.fd);
  writer.fd = -1;
  if (!writer.file.temp.empty()) os_unlink(writer.file.temp);
  writer.file.temp.clear();
}

Status write_pending_file(const std::string& target, const std::string& shown,
                          std::string_view content, FaultPlan* faults, PendingFile& done) {
  TempWriter writer;
  Status status = temp_begin(writer, target, shown, faults);
  if (status.ok()) status = temp_write(writer, content);
  if (status.ok()) status = temp_end(writer, done);
  return status;  // an unfinished temporary file goes with the writer
}

Status check_replaceable(const PendingFile& file, bool read_only_refused) {
  if (os_can_replace(file.target, read_only_refused) != 0) {
    return failed(StatusCode::kReplace, file.target);
  }
  return Status{};
}

Status commit_pending_files(std::vector<PendingFile>& files, FaultPlan* faults,
                            std::size_t& replaced) {
  replaced = 0;
  std::vector<std::string> directories;
  for (PendingFile& file : files) {
    if (injected(faults, &FaultPlan::fail_rename, &FaultPlan::renames) ||
        os_rename_replace(file.temp, file.target) != 0) {
      return failed(StatusCode::kReplace, file.target);
    }
    // An empty name keeps discard_pending_files() from unlinking a file that is already in place.
    file.temp.clear();
    ++replaced;
    std::string directory = directory_of(file.target);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(directory);
    }
  }
  // Every rename is done by now, so a failure here returns with replaced equal to files.size().
  for (const std::string& directory : directories) {
    if (injected(faults, &FaultPlan::fail_fsync, &FaultPlan::fsyncs) ||
        os_sync_directory(directory) != 0) {
      return failed(StatusCode::kSyncDirectory, directory);
    }
  }
  return Status{};
}

void discard_pending_files(std::vector<PendingFile>& files) {
  for (PendingFile& file : files) {
    if (!file.temp.empty()) os_unlink(file.temp);
    file.temp.clear();
  }
}

Status remove_stale_temp_files(const std::string& directory) {
  std::vector<std::string> names;
  if (!os_list_directory(directory, names)) return failed(StatusCode::kList, directory);
  for (const std::string& name : names) {
    if (!is_temp_file_name(name)) continue;
    std::string path = join(directory, name);
    // The name alone does not decide: an entry of another kind that bears such a name stays.
    if (os_entry_kind(path) == EntryKind::kFile) os_unlink(path);
  }
  return Status{};
}

}  // namespace quillbox
