// The run's files against real file-system failures: a full disk, a
// read-only directory, and a directory standing where a file is to go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_writer.h"
#include "support/harness.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::RunOptions;
using testing::run_in;
using testing::expect_no_temp_files;
using testing::TempDir;

const std::string kOldStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});
const std::string kNewStore =
    crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 2", " 1", "CHAT (5)", " 0", " 1"});
const char kNotChanged[] = "QUILLBOX.DAT was not changed: this callers log may be run again.\n";

// A small tmpfs over a temporary directory, for as long as the object
// lives. Needs root; `mounted` is false where mounting is not allowed.
struct SmallTmpfs {
  std::string path;
  bool mounted = false;
  explicit SmallTmpfs(const std::string& at) : path(at) {
    if (::geteuid() != 0) return;
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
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
  if (!fs.mounted) GTEST_SKIP() << "needs root and permission to mount a tmpfs";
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
  FileError error;
  ASSERT_TRUE(write_pending_file(dir.file("QUILLBOX.TXT"), "QUILLBOX.TXT", "report", nullptr,
                                 files[0], error));
  ASSERT_TRUE(write_pending_file(dir.file("QUILLBOX.DAT"), "QUILLBOX.DAT", "new store", nullptr,
                                 files[1], error));
  std::size_t replaced = 0;
  EXPECT_FALSE(commit_pending_files(files, nullptr, replaced, error));
  discard_pending_files(files);
  EXPECT_EQ(replaced, 0u);
  EXPECT_EQ(error.status, kExitIoError);
  EXPECT_EQ(error.message.rfind("Cannot replace (QUILLBOX.TXT): ", 0), 0u) << error.message;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), "old store");
  EXPECT_EQ(dir.read("QUILLBOX.TXT/inside"), "x");
  expect_no_temp_files(dir);
}

TEST(RealFileSystem, StoreNameHeldByADirectory) {
  // No store file is found, so this is a first run; its new store cannot
  // take the directory's place.
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("CNAMES", crlf(std::vector<std::string>(33, "")));
  dir.write("QUILLBOX.DAT/inside", "x");
  RunOptions options;
  options.keyboard = "BBS\n\n";
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, kExitIoError);
  EXPECT_NE(result.console.find("Cannot replace (QUILLBOX.DAT): Is a directory.\n" +
                                std::string(kNotChanged)),
            std::string::npos)
      << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT/inside"), "x");
  expect_no_temp_files(dir);
}

}  // namespace
}  // namespace quillbox
