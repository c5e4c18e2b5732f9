// The run's files against real file-system failures: a full disk (at each
// page of the new files), a read-only directory, and a directory standing
// where a file is to go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "platform/file_writer.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::expect_no_temp_files;
using testing::run_in;
using testing::RunOptions;
using testing::TempDir;

const std::string kOldStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});
const std::string kNewStore =
    crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 2", " 1", "CHAT (5)", " 0", " 1"});
const char kNotChanged[] = "QUILLBOX.DAT was not changed: this callers log may be run again.\n";

// A small tmpfs over a temporary directory, for as long as the object
// lives. Needs root; `mounted` is false where mounting is not allowed, and
// `why_not` then says why, for the test's skip.
struct SmallTmpfs {
  std::string path;
  bool mounted = false;
  const char* why_not = "needs root: mounts a small tmpfs to fill it";
  explicit SmallTmpfs(const std::string& at) : path(at) {
    if (::geteuid() != 0) return;
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    if (!mounted) why_not = "root may not mount a tmpfs here (no CAP_SYS_ADMIN)";
  }
  bool remount_read_only() {
    return ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
  }
  ~SmallTmpfs() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
};

// Writes into `path` until the file system is full.
void fill_up(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::string block(4096, 'F');
  for (;;) {
    ssize_t n = ::write(fd, block.data(), block.size());
    if (n < 0) {
      EXPECT_EQ(errno, ENOSPC);
      break;
    }
  }
  ::close(fd);
}

TEST(RealFileSystem, FullDiskLeavesTheStoreAndTheLogCanBeRunAgain) {
  TempDir dir;
  SmallTmpfs fs(dir.path);
  if (!fs.mounted) GTEST_SKIP() << fs.why_not;
  dir.write("QUILLBOX.DAT", kOldStore);
  dir.write("LOG", kLog);
  fill_up(dir.file("FILLER"));
  auto result = run_in(dir, {"LOG"});
  EXPECT_EQ(result.status, kExitIoError);
  EXPECT_NE(result.console.find("Cannot write the new (QUILLBOX.DAT): No space left on device.\n" +
                                std::string(kNotChanged)),
            std::string::npos)
      << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), kOldStore);
  expect_no_temp_files(dir);

  ASSERT_EQ(::unlink(dir.file("FILLER").c_str()), 0);
  ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), kNewStore);
}

TEST(RealFileSystem, ReadOnlyDirectory) {
  TempDir dir;
  SmallTmpfs fs(dir.path);
  dir.write("QUILLBOX.DAT", kOldStore);
  dir.write("LOG", kLog);
  std::string reason;
  if (fs.mounted) {
    if (!fs.remount_read_only()) GTEST_SKIP() << "cannot remount the tmpfs read-only";
    reason = "Read-only file system";
  } else if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
    reason = "Permission denied";
  } else {
    GTEST_SKIP() << "root ignores permissions and cannot mount a tmpfs here";
  }
  auto result = run_in(dir, {"LOG"});
  EXPECT_EQ(result.status, kExitCantCreate);
  EXPECT_NE(result.console.find("Cannot create a file for the new (QUILLBOX.DAT): " + reason +
                                ".\n" + kNotChanged),
            std::string::npos)
      << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), kOldStore);
  expect_no_temp_files(dir);
}

TEST(RealFileSystem, ReportNameHeldByADirectory) {
  // QUILLBOX.TXT is a directory: its new content cannot be put in place, so
  // nothing is, and the store stays as it was.
  TempDir dir;
  dir.write("QUILLBOX.DAT", "old store");
  dir.write("QUILLBOX.TXT/inside", "x");
  std::vector<PendingFile> files(2);
  ASSERT_TRUE(
      write_pending_file(dir.file("QUILLBOX.TXT"), "QUILLBOX.TXT", "report", nullptr, files[0])
          .ok());
  ASSERT_TRUE(
      write_pending_file(dir.file("QUILLBOX.DAT"), "QUILLBOX.DAT", "new store", nullptr, files[1])
          .ok());
  std::size_t replaced = 0;
  const Status status = commit_pending_files(files, nullptr, replaced);
  discard_pending_files(files);
  EXPECT_EQ(replaced, 0u);
  EXPECT_EQ(status.code, StatusCode::kReplace);
  EXPECT_NE(status.error, 0);  // EISDIR or ENOTEMPTY, as the system has it
  EXPECT_EQ(status.path, dir.file("QUILLBOX.TXT"));
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), "old store");
  EXPECT_EQ(dir.read("QUILLBOX.TXT/inside"), "x");
  expect_no_temp_files(dir);
}

TEST(RealFileSystem, StoreNameHeldByADirectory) {
  // No store file is found; a first run's new store could not take the
  // directory's place, and the run says so before it asks anything.
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("CNAMES", crlf(std::vector<std::string>(33, "")));
  dir.write("QUILLBOX.DAT/inside", "x");
  RunOptions options;
  options.keyboard = "BBS\n\n";
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, kExitIoError);
  EXPECT_NE(result.console.find("(QUILLBOX.DAT) is a directory, not a regular file, so it is "
                                "refused.\n" +
                                std::string(kNotChanged)),
            std::string::npos)
      << result.console;
  EXPECT_EQ(result.console.find("What is the name"), std::string::npos) << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT/inside"), "x");
  expect_no_temp_files(dir);
}

// A report name held by a directory, in a whole run: the run stops before it
// writes anything, with the store unchanged, and once the directory is gone
// the same log is simply run again.
TEST(RealFileSystem, AReportNameHeldByADirectoryStopsTheRunBeforeTheStore) {
  for (const std::string report : {"QUILLBOX.TXT", "QUILLBOX.ANS"}) {
    SCOPED_TRACE(report);
    TempDir dir;
    dir.write("QUILLBOX.DAT", kOldStore);
    dir.write("LOG", kLog);
    dir.write(report + "/inside", "x");
    auto result = run_in(dir, {"LOG"});
    EXPECT_EQ(result.status, kExitIoError);
    EXPECT_NE(result.console.find("(" + report + ") is a directory, not a regular file, so it is " +
                                  "refused.\n" + kNotChanged),
              std::string::npos)
        << result.console;
    EXPECT_EQ(dir.read("QUILLBOX.DAT"), kOldStore);
    EXPECT_EQ(dir.read(report + "/inside"), "x");
    expect_no_temp_files(dir);

    std::filesystem::remove_all(dir.file(report));
    ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
    EXPECT_EQ(dir.read("QUILLBOX.DAT"), kNewStore);
    EXPECT_TRUE(dir.exists(report));
  }
}

// Leaves about `pages` pages of 4 KiB free on the file system of `path`
// (one more when the filling ended inside a page).
void leave_free(const std::string& path, long pages) {
  fill_up(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const long full = static_cast<long>(st.st_size) / 4096;
  ASSERT_GE(full, pages);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(full - pages) * 4096), 0);
}

TEST(RealFileSystem, DiskFullAtEachPageOfTheNewFiles) {
  // A store and reports of a few pages each; the disk is left with 0, 1, 2,
  // ... pages free until the run's new files fit.
  std::vector<std::string> lines = {"BBS", "MARCH 7, 1992"};
  for (int i = 0; i < 80; ++i) {
    lines.push_back("CONFERENCE NUMBER " + std::to_string(i) + " (" + std::to_string(i) + ")");
    lines.push_back(" " + std::to_string(i * 7));
    lines.push_back(" " + std::to_string(i));
  }
  const std::string old_store = crlf(lines);

  TempDir clean;
  clean.write("QUILLBOX.DAT", old_store);
  clean.write("LOG", kLog);
  ASSERT_EQ(run_in(clean, {"LOG"}).status, 0);
  const std::string new_store = clean.read("QUILLBOX.DAT");
  long pages_needed = 0;
  for (const char* name : {"QUILLBOX.DAT", "QUILLBOX.TXT", "QUILLBOX.ANS"}) {
    pages_needed += static_cast<long>((clean.read(name).size() + 4095) / 4096);
  }
  ASSERT_GE(pages_needed, 5);

  bool fitted = false;
  bool stopped_at_a_report = false;
  for (long free_pages = 0; free_pages <= pages_needed + 1; ++free_pages) {
    SCOPED_TRACE(std::to_string(free_pages) + " pages free");
    TempDir dir;
    SmallTmpfs fs(dir.path);
    if (!fs.mounted) GTEST_SKIP() << fs.why_not;
    dir.write("QUILLBOX.DAT", old_store);
    dir.write("LOG", kLog);
    leave_free(dir.file("FILLER"), free_pages);
    auto result = run_in(dir, {"LOG"});
    expect_no_temp_files(dir);
    if (result.status == 0) {
      fitted = true;
      EXPECT_EQ(dir.read("QUILLBOX.DAT"), new_store);
      EXPECT_EQ(dir.read("QUILLBOX.TXT"), clean.read("QUILLBOX.TXT"));
      EXPECT_EQ(dir.read("QUILLBOX.ANS"), clean.read("QUILLBOX.ANS"));
      continue;
    }
    EXPECT_FALSE(fitted) << "more free space made the run fail";
    EXPECT_EQ(result.status, kExitIoError) << result.console;
    EXPECT_NE(result.console.find(": No space left on device.\n" + std::string(kNotChanged)),
              std::string::npos)
        << result.console;
    if (result.console.find("Cannot write the new (QUILLBOX.TXT)") != std::string::npos ||
        result.console.find("Cannot write the new (QUILLBOX.ANS)") != std::string::npos) {
      stopped_at_a_report = true;  // the new store was complete beside the old one
    }
    EXPECT_EQ(dir.read("QUILLBOX.DAT"), old_store);
    EXPECT_FALSE(dir.exists("QUILLBOX.TXT"));
    EXPECT_FALSE(dir.exists("QUILLBOX.ANS"));

    // With the space back, the same log is run again.
    ASSERT_EQ(::unlink(dir.file("FILLER").c_str()), 0);
    ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
    EXPECT_EQ(dir.read("QUILLBOX.DAT"), new_store);
  }
  EXPECT_TRUE(fitted);
  EXPECT_TRUE(stopped_at_a_report);
}

}  // namespace
}  // namespace quillbox
