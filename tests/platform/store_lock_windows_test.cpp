// The Windows lock file: what another program can do to QUILLBOX.LCK while
// a run holds it, and how the lock treats a program that holds the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/store_lock.h"
#include "support/harness.h"

namespace quillbox {
namespace {

// While a run holds the lock, renaming or deleting QUILLBOX.LCK would let a
// second run lock a new file of that name: both would count into one store.
TEST(StoreLockWindows, TheHeldLockFileCannotBeRenamedOrDeleted) {
  testing::TempDir dir;
  StoreLock held;
  ASSERT_TRUE(lock_store(held, dir.path, 0).ok());
  const std::string lock = dir.file("QUILLBOX.LCK");
  EXPECT_FALSE(MoveFileA(lock.c_str(), dir.file("OLD.LCK").c_str())) << "renamed while held";
  EXPECT_FALSE(DeleteFileA(lock.c_str())) << "deleted while held";
  StoreLock second;
  EXPECT_EQ(lock_store(second, dir.path, 0).code, StatusCode::kBusy);
  unlock_store(held);
  EXPECT_TRUE(DeleteFileA(lock.c_str())) << "QUILLBOX.LCK may be deleted when no run is going";
}

// Another program that holds the lock file without sharing it is waited
// for; when it keeps it, the failure says "in use" and names the file.
TEST(StoreLockWindows, ALockFileHeldByAnotherProgramIsWaitedForThenNamed) {
  testing::TempDir dir;
  const std::string lock = dir.file("QUILLBOX.LCK");
  HANDLE other = CreateFileA(lock.c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  StoreLock mine;
  Status status = lock_store(mine, dir.path, 100);
  EXPECT_EQ(status.code, StatusCode::kLock);
  EXPECT_EQ(status.error, EBUSY);
  EXPECT_NE(status.path.find("QUILLBOX.LCK"), std::string::npos) << status.path;

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CloseHandle(other);
  });
  status = lock_store(mine, dir.path, 5000);
  release.join();
  EXPECT_TRUE(status.ok()) << "the lock did not wait for the program to let go";
}

}  // namespace
}  // namespace quillbox
