// The Windows platform calls against what a BBS machine does to its files:
// a program that holds one open for a moment or for good, a directory that
// cannot be searched, files with attributes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/block_file.h"
#include "platform/file_lookup.h"
#include "platform/file_writer.h"
#include "platform/os.h"
#include "platform/os_write.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using Clock = std::chrono::steady_clock;

// `path` opened the way a program that shares nothing opens it.
HANDLE hold(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Closes `held` after `ms` milliseconds, on a thread of its own.
std::thread let_go_after(HANDLE held, int ms) {
  return std::thread([held, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    CloseHandle(held);
  });
}

// A scanner holds the log, or a node the report, for a moment: the open and
// the replace wait for it instead of failing at once.
TEST(OsWindows, AFileHeldForAMomentIsWaitedFor) {
  testing::TempDir dir;
  dir.write("CALLER1", "log");
  dir.write("QUILLBOX.TXT", "old report");
  dir.write("NEW", "new report");

  HANDLE log = hold(dir.file("CALLER1"));
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  std::thread first = let_go_after(log, 300);
  const int fd = os_open_read(dir.file("CALLER1"));
  first.join();
  EXPECT_GE(fd, 0) << "errno " << errno;
  if (fd >= 0) os_close(fd);

  HANDLE report = hold(dir.file("QUILLBOX.TXT"));
  ASSERT_NE(report, INVALID_HANDLE_VALUE);
  std::thread second = let_go_after(report, 300);
  const int renamed = os_rename_replace(dir.file("NEW"), dir.file("QUILLBOX.TXT"));
  second.join();
  EXPECT_EQ(renamed, 0) << "errno " << errno;
  EXPECT_EQ(dir.read("QUILLBOX.TXT"), "new report");
}

// Held for good, the file is "in use" (EBUSY) after a bounded wait, for the
// open, the check before the commit and the replace alike.
TEST(OsWindows, AFileHeldForGoodIsInUseAfterTheWait) {
  testing::TempDir dir;
  dir.write("QUILLBOX.TXT", "old report");
  dir.write("NEW", "new report");
  HANDLE report = hold(dir.file("QUILLBOX.TXT"));
  ASSERT_NE(report, INVALID_HANDLE_VALUE);

  const auto started = Clock::now();
  errno = 0;
  EXPECT_EQ(os_open_read(dir.file("QUILLBOX.TXT")), -1);
  EXPECT_EQ(errno, EBUSY);
  errno = 0;
  EXPECT_EQ(os_can_replace(dir.file("QUILLBOX.TXT"), false), -1);
  EXPECT_EQ(errno, EBUSY);
  errno = 0;
  EXPECT_EQ(os_rename_replace(dir.file("NEW"), dir.file("QUILLBOX.TXT")), -1);
  EXPECT_EQ(errno, EBUSY);
  const auto waited = Clock::now() - started;
  EXPECT_GE(waited, std::chrono::seconds(3 * 2)) << "no wait before giving up";
  EXPECT_LT(waited, std::chrono::seconds(3 * 6)) << "the wait is not bounded";
  CloseHandle(report);
  EXPECT_EQ(dir.read("QUILLBOX.TXT"), "old report");
}

// Other failures keep their own reason rather than all becoming EACCES.
TEST(OsWindows, OtherFailuresKeepTheirReason) {
  testing::TempDir dir;
  dir.write("NEW", "x");
  ::CreateDirectoryA(dir.file("SUB").c_str(), nullptr);
  struct Case {
    const char* what;
    int result;
    int error;
  };
  const auto call = [](int result) { return Case{"", result, errno}; };
  Case cases[] = {
      call(os_rename_replace(dir.file("NEW"), dir.file("NOPE\\QUILLBOX.TXT"))),
      call(os_open_read(dir.file("NOPE\\CALLER1"))),
      call(os_open_read(dir.file("SUB"))),
      call(os_can_replace(dir.file("SUB"), false)),
      call(os_create_new(dir.file("NEW"))),
  };
  const char* what[] = {"rename into a missing directory", "open in a missing directory",
                        "open a directory", "replace a directory", "create what exists"};
  const int expected[] = {ENOENT, ENOENT, EISDIR, EISDIR, EEXIST};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cases[i].result, -1) << what[i];
    EXPECT_EQ(cases[i].error, expected[i]) << what[i];
  }
}

// A directory that cannot be searched is not a directory without the file:
// "not found" there would make a first run over existing totals. A device
// path stands for it here, since wine lets root search every directory.
TEST(OsWindows, ASearchThatFailsIsNotNotFound) {
  const std::string unsearchable = "\\\\.\\PhysicalDrive0";
  Status listing;
  EXPECT_FALSE(find_file(unsearchable, "QUILLBOX.DAT", listing));
  EXPECT_EQ(listing.code, StatusCode::kList);
  EXPECT_NE(listing.error, ENOENT);
  EXPECT_EQ(file_probe(unsearchable, "CALLER*", listing), 0);
  EXPECT_EQ(listing.code, StatusCode::kList);
  EXPECT_TRUE(path_for_writing(unsearchable, "QUILLBOX.DAT", listing).empty());
  EXPECT_EQ(listing.code, StatusCode::kList);
  errno = 0;
  EXPECT_EQ(os_entry_kind(unsearchable + "\\QUILLBOX.DAT"), EntryKind::kOther);
  EXPECT_NE(errno, 0);

  // What is simply not there stays "not found", with no stop.
  testing::TempDir dir;
  for (const char* name : {"QUILLBOX.DAT", "NOPE\\QUILLBOX.DAT", "CALLER*", "Q?LL*.DAT"}) {
    EXPECT_FALSE(find_file(dir.path, name, listing)) << name;
    EXPECT_TRUE(listing.ok()) << name << ": errno " << listing.error;
  }
  EXPECT_EQ(os_entry_kind(dir.file("NOPE")), EntryKind::kMissing);
  EXPECT_EQ(os_entry_kind(dir.file("NOPE\\QUILLBOX.DAT")), EntryKind::kMissing);
}

// A replaced file keeps its read-only, hidden and system attributes, as a
// replaced POSIX file keeps its mode.
TEST(OsWindows, AReplacedFileKeepsItsAttributes) {
  testing::TempDir dir;
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD cases[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, kept};
  for (DWORD attributes : cases) {
    dir.write("QUILLBOX.TXT", "old report");
    const std::string target = dir.file("QUILLBOX.TXT");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), attributes));
    PendingFile done;
    ASSERT_TRUE(write_pending_file(target, "QUILLBOX.TXT", "new report", nullptr, done).ok());
    std::vector<PendingFile> files{done};
    std::size_t replaced = 0;
    const Status committed = commit_pending_files(files, nullptr, replaced);
    EXPECT_TRUE(committed.ok()) << attributes << ": errno " << committed.error;
    EXPECT_EQ(dir.read("QUILLBOX.TXT"), "new report") << attributes;
    EXPECT_EQ(GetFileAttributesA(target.c_str()) & kept, attributes);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// Block reads at their own offsets, each thread at its own, moving no
// position that a plain reader of the descriptor relies on.
TEST(OsWindows, BlockReadsAtTheirOwnOffsets) {
  testing::TempDir dir;
  dir.write("CALLER1", "0123456789");
  const int fd = os_open_read(dir.file("CALLER1"));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(block_file_size(fd), 10);
  char buffer[4] = {};
  EXPECT_EQ(block_file_read(fd, buffer, 4, 6), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(block_file_read(fd, buffer, 4, 10), 0) << "the end of the file";
  // A reader of the same descriptor (the store's, after its bytes were read
  // at offsets) reads on from where it was.
  EXPECT_EQ(block_file_read_next(fd, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123") << "a read at an offset moved the file's position";
  std::string parts[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&, t] {
      char part[5];
      for (int i = 0; i < 100; ++i) {
        if (block_file_read(fd, part, 5, 5 * t) != 5) return;
      }
      parts[t].assign(part, 5);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(parts[0], "01234");
  EXPECT_EQ(parts[1], "56789");

  os_close(fd);
}

}  // namespace
}  // namespace quillbox
