// Runs at the same time on one store take turns: every count is added
// exactly once, a second run waits for the first, and one that waits too
// long stops without changing anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "common/run_stop.h"
#include "platform/clock.h"
#include "platform/store_lock.h"
#include "platform/text_reader.h"
#include "store/store_file.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::run_in;
using testing::RunOptions;
using testing::TempDir;

constexpr int kRuns = 8;

// Log i: i + 1 joins of GAMES (4), one message in a conference of its own.
std::string log_number(int i) {
  std::vector<std::string> lines;
  for (int k = 0; k <= i; ++k) lines.push_back("GAMES (4) CONFERENCE JOINED");
  lines.push_back("MESSAGE LEFT: ONLY" + std::to_string(i) + " (9) TO ALL");
  return crlf(lines);
}

std::map<std::string, std::pair<std::int32_t, std::int32_t>> totals(const TempDir& dir) {
  std::string bytes = dir.read("QUILLBOX.DAT");
  TextReader reader;
  open_reader_memory(reader, bytes, "QUILLBOX.DAT");
  std::string bbs, date;
  StoredTallies stored;
  read_store(reader, bbs, date, stored);
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> by_name;
  for (const ConferenceTally& t : stored.entries) {
    EXPECT_EQ(by_name.count(t.name), 0u) << "twice: " << t.name;
    by_name[t.name] = {t.joins, t.messages};
  }
  return by_name;
}

void expect_every_count_once(const TempDir& dir, std::int32_t games_before) {
  auto by_name = totals(dir);
  EXPECT_EQ(by_name.size(), static_cast<std::size_t>(kRuns) + 1);
  EXPECT_EQ(by_name["GAMES (4)"].first, games_before + kRuns * (kRuns + 1) / 2);
  for (int i = 0; i < kRuns; ++i) {
    auto name = "ONLY" + std::to_string(i) + " (9)";
    ASSERT_EQ(by_name.count(name), 1u) << name;
    EXPECT_EQ(by_name[name], (std::pair<std::int32_t, std::int32_t>{0, 1})) << name;
  }
}

TEST(Concurrency, EightFirstRunsInOneProcessAddEveryCountOnce) {
  // No store yet: the run that gets the lock first creates it, and every
  // other one finds it and adds to it.
  TempDir dir;
  dir.write("CNAMES", crlf(std::vector<std::string>(33, "")));
  for (int i = 0; i < kRuns; ++i) dir.write("LOG" + std::to_string(i), log_number(i));
  std::vector<int> status(kRuns, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      RunOptions options;
      options.keyboard = "BBS\n\n";
      status[static_cast<std::size_t>(i)] =
          run_in(dir, {"LOG" + std::to_string(i)}, options).status;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(status[static_cast<std::size_t>(i)], 0) << i;
  expect_every_count_once(dir, 0);
  testing::expect_no_temp_files(dir);
}

// Starts the built binary on `log` in `dir`, standard input and output on
// /dev/null; the child's pid, or -1.
pid_t start_binary(const TempDir& dir, std::string log) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0 || ::chdir(dir.path.c_str()) != 0) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    char* argv[] = {const_cast<char*>(QUILLBOX_BINARY), log.data(), nullptr};
    ::execv(QUILLBOX_BINARY, argv);
    ::_exit(127);
  }
  return pid;
}

TEST(Concurrency, EightProcessesAddEveryCountOnce) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 100", " 0"}));
  for (int i = 0; i < kRuns; ++i) dir.write("LOG" + std::to_string(i), log_number(i));
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    pid_t pid = start_binary(dir, "LOG" + std::to_string(i));
    ASSERT_GE(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  }
  expect_every_count_once(dir, 100);
  testing::expect_no_temp_files(dir);
  // The reports in place are those of the final store: a run that counts
  // nothing writes them again byte for byte.
  const std::string txt = dir.read("QUILLBOX.TXT");
  const std::string ans = dir.read("QUILLBOX.ANS");
  dir.write("EMPTY", "");
  RunOptions options;
  options.today = clock_today(Clock{});  // the date the binary used
  ASSERT_EQ(run_in(dir, {"EMPTY"}, options).status, 0);
  EXPECT_EQ(dir.read("QUILLBOX.TXT"), txt);
  EXPECT_EQ(dir.read("QUILLBOX.ANS"), ans);
}

TEST(Concurrency, EightProcessesKilledAtRandomCountEachLogWholeOrNotAtAll) {
  // Half the runs are killed at random moments: waiting for the lock,
  // reading, writing or replacing. Each log is then counted whole or not at
  // all, the others exactly once, and the next run clears what the killed
  // ones left.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  TempDir dir;
  dir.write("QUILLBOX.DAT", crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 100", " 0"}));
  for (int i = 0; i < kRuns; ++i) {
    std::string log = log_number(i);
    for (int k = 0; k < 2000; ++k) log += "A LINE THAT COUNTS NOTHING\r\n";  // a longer run
    dir.write("LOG" + std::to_string(i), log);
  }
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    pid_t pid = start_binary(dir, "LOG" + std::to_string(i));
    ASSERT_GE(pid, 0);
    children.push_back(pid);
  }
  for (int i = 0; i < kRuns; i += 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
    ::kill(children[static_cast<std::size_t>(i)], SIGKILL);
  }
  std::vector<bool> completed(kRuns, false);
  for (int i = 0; i < kRuns; ++i) {
    int wstatus = 0;
    ASSERT_EQ(::waitpid(children[static_cast<std::size_t>(i)], &wstatus, 0),
              children[static_cast<std::size_t>(i)]);
    if (WIFSIGNALED(wstatus)) {
      EXPECT_EQ(i % 2, 0) << "run " << i << " was not killed: " << WTERMSIG(wstatus);
      continue;
    }
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "run " << i;
    completed[static_cast<std::size_t>(i)] = WEXITSTATUS(wstatus) == 0;
  }

  // The next run counts nothing and clears away the killed runs' files.
  dir.write("EMPTY", "");
  ASSERT_EQ(run_in(dir, {"EMPTY"}).status, 0);
  testing::expect_no_temp_files(dir);
  auto by_name = totals(dir);
  std::int32_t games = 100;
  for (int i = 0; i < kRuns; ++i) {
    auto name = "ONLY" + std::to_string(i) + " (9)";
    bool counted = by_name.count(name) != 0;
    if (completed[static_cast<std::size_t>(i)]) {
      EXPECT_TRUE(counted) << name;
    }
    if (counted) {
      EXPECT_EQ(by_name[name], (std::pair<std::int32_t, std::int32_t>{0, 1})) << name;
      games += i + 1;
    }
  }
  EXPECT_EQ(by_name["GAMES (4)"].first, games) << "a log counted in part";
}

TEST(Concurrency, ASecondRunWaitsForTheLockAndStopsWhenItStaysHeld) {
  TempDir dir;
  const std::string store = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"});
  dir.write("QUILLBOX.DAT", store);
  dir.write("LOG0", log_number(0));
  StoreLock held;
  ASSERT_TRUE(lock_store(held, dir.path, 0).ok());

  RunOptions options;
  options.lock_wait_ms = 100;
  auto stopped = run_in(dir, {"LOG0"}, options);
  EXPECT_EQ(stopped.status, kExitLocked);
  EXPECT_NE(stopped.console.find("QUILLBOX.DAT is in use by another run of QUILLBOX (waited 100 "
                                 "milliseconds).\nQUILLBOX.DAT was not changed: this callers log "
                                 "may be run again.\n"),
            std::string::npos)
      << stopped.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), store);

  // A run that may wait long enough goes on once the lock is let go.
  options.lock_wait_ms = 30000;
  int status = -1;
  std::thread waiting([&] { status = run_in(dir, {"LOG0"}, options).status; });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), store);  // still waiting
  unlock_store(held);
  waiting.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(totals(dir)["GAMES (4)"].first, 2);
}

// Two BBS directories whose QUILLBOX.DAT is a link to one store (one link
// absolute, one relative) take turns on it as runs in one directory do.
TEST(Concurrency, TwoDirectoriesLinkedToOneStoreAddEveryCountOnce) {
  TempDir shared, first, second;
  const std::string store = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 100", " 0"});
  shared.write("QUILLBOX.DAT", store);
  const std::string name = std::filesystem::path(shared.path).filename().string();
  ASSERT_EQ(::symlink(shared.file("QUILLBOX.DAT").c_str(), first.file("QUILLBOX.DAT").c_str()), 0);
  ASSERT_EQ(
      ::symlink(("../" + name + "/QUILLBOX.DAT").c_str(), second.file("QUILLBOX.DAT").c_str()), 0);
  const TempDir* bbs[] = {&first, &second};
  for (int i = 0; i < kRuns; ++i) bbs[i % 2]->write("LOG" + std::to_string(i), log_number(i));

  // The lock is that of the store's own directory, whichever link leads there.
  StoreLock held;
  ASSERT_TRUE(lock_store(held, shared.path, 0).ok());
  RunOptions hurried;
  hurried.lock_wait_ms = 50;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run_in(*bbs[i], {"LOG" + std::to_string(i)}, hurried).status, kExitLocked) << i;
  }
  unlock_store(held);
  EXPECT_EQ(shared.read("QUILLBOX.DAT"), store);

  std::vector<int> status(kRuns, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      status[static_cast<std::size_t>(i)] = run_in(*bbs[i % 2], {"LOG" + std::to_string(i)}).status;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(status[static_cast<std::size_t>(i)], 0) << i;
  for (const TempDir* dir : bbs) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir->file("QUILLBOX.DAT"))) << dir->path;
    testing::expect_no_temp_files(*dir);
  }
  expect_every_count_once(shared, 100);
  testing::expect_no_temp_files(shared);
}

// A lock is let go when the StoreLock holding it goes, wherever it was moved.
TEST(Concurrency, ALockGoesWithItsOwner) {
  testing::TempDir dir;
  {
    StoreLock first;
    ASSERT_TRUE(lock_store(first, dir.path, 0).ok());
    StoreLock moved = std::move(first);
    EXPECT_EQ(first.handle, -1);
    StoreLock other;
    EXPECT_EQ(lock_store(other, dir.path, 0).code, StatusCode::kBusy) << "the move let the lock go";
  }
  StoreLock after;
  EXPECT_TRUE(lock_store(after, dir.path, 0).ok());
}

}  // namespace
}  // namespace quillbox
