// The real program stopped at every size a file of its may reach: run under
// a file-size limit (RLIMIT_FSIZE) from 0 bytes up to the size of the largest
// file it writes, started once with SIGXFSZ at its default (which would kill
// it at the limit) and once with SIGXFSZ ignored. Either way the program
// ignores the signal itself, so the write fails with EFBIG, as on a full
// disk: the usual stop, its message, 74, and no temporary file left. After
// each, every file is its old or its new self, the store old unless the run
// completed; and the next run, without a limit, gives exactly the clean
// run's files. (A run killed mid-write is the fault plan's kill sweep.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "platform/clock.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::check_old_or_new;
using testing::crlf;
using testing::Files;
using testing::marks_without_files;
using testing::run_in;
using testing::snapshot;
using testing::temp_files;
using testing::TempDir;

const std::string kOldStore =
    crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1", "SALES (2)", " 30", " 12"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL",
                               "MESSAGE LEFT: SALES (2) TO ALL"});

// SIGXFSZ as the program finds it when it starts.
enum class AtLimit { kDefault, kIgnored };

// The case's name, in the test's name and output.
std::string name_of(AtLimit at) {
  return at == AtLimit::kDefault ? "SigxfszAtDefault" : "SigxfszIgnored";
}
void PrintTo(AtLimit at, std::ostream* os) { *os << name_of(at); }

struct Limited {
  rlim_t limit = 0;
  TempDir dir;
  pid_t pid = -1;
  int output = -1;  // the read end of the child's standard output
  int wait_status = 0;
  std::string console;
};

void prepare(const TempDir& dir) {
  dir.write("QUILLBOX.DAT", kOldStore);
  dir.write("LOG", kLog);
}

// Starts the binary in `run.dir` with the file-size limit. Its standard
// output is a pipe, which the limit does not reach.
void start(Limited& run, AtLimit mode) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string dir = run.dir.path;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(pipe_fds[1], 1) < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::close(pipe_fds[0]);
    struct rlimit no_core = {0, 0};
    struct rlimit size = {run.limit, run.limit};
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &size) != 0) {
      ::_exit(127);
    }
    ::signal(SIGXFSZ, mode == AtLimit::kDefault ? SIG_DFL : SIG_IGN);
    ::execl(QUILLBOX_BINARY, QUILLBOX_BINARY, "LOG", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  run.pid = pid;
  run.output = pipe_fds[0];
}

void finish(Limited& run) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(run.output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.console.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(run.output);
  ASSERT_EQ(::waitpid(run.pid, &run.wait_status, 0), run.pid);
}

// Every limit up to the store's new size and one more, so that the store
// is cut at each of its bytes; beyond it (report files) every 16th size
// and each file's own size less one.
std::vector<rlim_t> limits_for(const Files& old_files, const Files& new_files) {
  std::set<rlim_t> limits;
  std::size_t store = new_files.at("QUILLBOX.DAT").size();
  std::size_t largest = 0;
  for (const auto& [name, bytes] : new_files) {
    auto was = old_files.find(name);
    if (was != old_files.end() && was->second == bytes) continue;  // not written
    largest = std::max(largest, bytes.size());
    if (!bytes.empty()) limits.insert(bytes.size() - 1);
    limits.insert(bytes.size());
  }
  for (rlim_t l = 0; l <= store + 1; ++l) limits.insert(l);
  for (rlim_t l = store; l <= largest + 1; l += 16) limits.insert(l);
  return {limits.begin(), limits.end()};
}

// The binary takes today's date from the system; so do the in-process runs
// whose files are compared with its files.
testing::RunOptions today() {
  testing::RunOptions options;
  options.today = clock_today(Clock{});
  return options;
}

class FileSizeLimit : public ::testing::TestWithParam<AtLimit> {};

TEST_P(FileSizeLimit, EveryFileIsOldOrNewAndTheNextRunWorks) {
  const AtLimit mode = GetParam();
  TempDir clean;
  prepare(clean);
  const Files old_files = marks_without_files(snapshot(clean));
  ASSERT_EQ(run_in(clean, {"LOG"}, today()).status, 0);
  const Files new_files = marks_without_files(snapshot(clean));
  std::size_t largest = 0;  // of the files the run writes
  for (const auto& [name, bytes] : new_files) {
    auto was = old_files.find(name);
    if (was == old_files.end() || was->second != bytes) largest = std::max(largest, bytes.size());
  }

  const std::vector<rlim_t> limits = limits_for(old_files, new_files);
  ::testing::Test::RecordProperty("limits", static_cast<int>(limits.size()));
  // Up to 16 children at a time, each in a directory of its own.
  const std::size_t kAtOnce = 16;
  for (std::size_t from = 0; from < limits.size(); from += kAtOnce) {
    std::vector<Limited> runs(std::min(kAtOnce, limits.size() - from));
    for (std::size_t i = 0; i < runs.size(); ++i) {
      runs[i].limit = limits[from + i];
      prepare(runs[i].dir);
      start(runs[i], mode);
    }
    for (Limited& run : runs) finish(run);

    for (Limited& run : runs) {
      SCOPED_TRACE("limit " + std::to_string(run.limit));
      const bool cut = run.limit < largest;
      const int w = run.wait_status;
      if (!cut) {
        ASSERT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0) << run.console;
      } else {
        ASSERT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == kExitIoError) << w << "\n" << run.console;
        EXPECT_NE(run.console.find(": File too large.\nQUILLBOX.DAT was not changed: this "
                                   "callers log may be run again.\n"),
                  std::string::npos)
            << run.console;
      }
      EXPECT_EQ(temp_files(run.dir), std::vector<std::string>{});
      const Files kept = marks_without_files(snapshot(run.dir));
      check_old_or_new(kept, old_files, new_files);
      if (!cut) {
        EXPECT_EQ(kept, new_files);
        continue;
      }
      EXPECT_EQ(kept.at("QUILLBOX.DAT"), kOldStore);

      // The next run, without a limit, counts the log once and clears up.
      auto again = run_in(run.dir, {"LOG"}, today());
      EXPECT_EQ(again.status, 0) << again.console;
      EXPECT_EQ(marks_without_files(snapshot(run.dir)), new_files);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signal, FileSizeLimit,
                         ::testing::Values(AtLimit::kDefault, AtLimit::kIgnored),
                         [](const auto& p) { return name_of(p.param); });

}  // namespace
}  // namespace quillbox
