// The directory sync as the system sees it. A run's new names are safe on
// the disk only once their directory is flushed, after the renames; the
// fault plan counts the writer's calls but cannot tell whether the flush
// reached the system. This program stands in for fsync() itself (the
// sanitizers' runtime leaves it to the program, and the real call is made
// as a system call), notes each flush of a directory, and can make it fail.
//
// It is a program of its own, not part of the suite's, so that no other
// test meets this fsync().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "support/harness.h"

namespace {

// A flush of a directory, with the file that held the store's name in it
// at that moment (0: none).
struct DirectorySync {
  dev_t device = 0;
  ino_t inode = 0;
  ino_t store_inode = 0;
};

std::mutex seen_mutex;
int files_synced = 0;
std::vector<DirectorySync> directories_synced;
int directory_sync_error = 0;  // the reason a directory's flush fails with; 0: it does not

}  // namespace

extern "C" int fsync(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    DirectorySync seen{st.st_dev, st.st_ino, 0};
    struct stat store;
    if (::fstatat(fd, "QUILLBOX.DAT", &store, AT_SYMLINK_NOFOLLOW) == 0) {
      seen.store_inode = store.st_ino;
    }
    std::lock_guard<std::mutex> lock(seen_mutex);
    directories_synced.push_back(seen);
    if (directory_sync_error != 0) {
      errno = directory_sync_error;
      return -1;
    }
  } else {
    std::lock_guard<std::mutex> lock(seen_mutex);
    ++files_synced;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace quillbox {
namespace {

using testing::crlf;
using testing::run_in;
using testing::RunResult;
using testing::TempDir;

const std::string kStoreHeader = crlf({"BBS", "MARCH 7, 1992"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});

struct Seen {
  int files = 0;
  std::vector<DirectorySync> directories;
};

// Runs over kLog in `dir` with a directory's flush failing with `error`
// (0: not failing); what this fsync() saw meanwhile in `seen`.
RunResult run_seen(const TempDir& dir, int error, Seen& seen) {
  {
    std::lock_guard<std::mutex> lock(seen_mutex);
    files_synced = 0;
    directories_synced.clear();
    directory_sync_error = error;
  }
  RunResult result = run_in(dir, {"LOG"});
  std::lock_guard<std::mutex> lock(seen_mutex);
  directory_sync_error = 0;
  seen = {files_synced, directories_synced};
  return result;
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
  return st;
}

TEST(DirectorySync, ACommittedRunFlushesTheStoresDirectoryAfterTheStoreIsInPlace) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStoreHeader);
  dir.write("LOG", kLog);
  const ino_t old_store = stat_of(dir.file("QUILLBOX.DAT")).st_ino;
  Seen seen;
  const RunResult run = run_seen(dir, 0, seen);
  ASSERT_EQ(run.status, 0) << run.console;
  ASSERT_GT(seen.files, 0) << "this program's fsync() was not the one the run called: "
                              "the linker or the sanitizer runtime took another";
  const struct stat directory = stat_of(dir.path);
  const ino_t new_store = stat_of(dir.file("QUILLBOX.DAT")).st_ino;
  ASSERT_NE(new_store, old_store);  // the store was replaced, not rewritten
  bool flushed_after = false;
  for (const DirectorySync& d : seen.directories) {
    EXPECT_TRUE(d.device == directory.st_dev && d.inode == directory.st_ino)
        << "a directory other than the BBS directory was flushed";
    if (d.store_inode == new_store) flushed_after = true;
  }
  EXPECT_TRUE(flushed_after) << seen.directories.size()
                             << " flushes of a directory, none with the new store in place";
}

// A flush of the directory that fails is the run's failure, after the new
// files are in place; a file system that cannot flush a directory at all
// (EINVAL) is not.
TEST(DirectorySync, AFailingDirectoryFlushIsReported) {
  const struct {
    int error;
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {EIO,
       kExitIoError,
       {"Cannot flush the directory of the new files to disk: Input/output error.", kStoreChanged}},
      {ENOSPC,
       kExitIoError,
       {"Cannot flush the directory of the new files to disk: No space left on device.",
        kStoreChanged}},
      {EINVAL, kExitOk, {"Program Completed!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    TempDir dir;
    dir.write("QUILLBOX.DAT", kStoreHeader);
    dir.write("LOG", kLog);
    Seen seen;
    const RunResult run = run_seen(dir, c.error, seen);
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_FALSE(seen.directories.empty());
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.console.find(line + "\n"), std::string::npos) << line << "\n" << run.console;
    }
    testing::expect_no_temp_files(dir);
  }
}

}  // namespace
}  // namespace quillbox
