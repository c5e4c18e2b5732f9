// Whole runs on Windows against files that another program holds, a
// read-only store and a BBS directory that cannot be searched: each stops
// naming the file and the reason, with nothing replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>

#include "common/run_stop.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::TempDir;

const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED"});

void prepare(const TempDir& dir) {
  dir.write("QUILLBOX.DAT", kStore);
  dir.write("QUILLBOX.TXT", "old report");
  dir.write("QUILLBOX.ANS", "old report");
  dir.write("CALLER1", kLog);
}

HANDLE hold(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

std::string stop_end(const std::string& line) {
  return "\n" + line + "\n" + kStoreNotChanged + "\n";
}

// A node shows the bulletin from QUILLBOX.TXT for the whole run: the check
// before the commit finds it in use, and nothing is replaced.
TEST(RunFilesWindows, AReportInUseStopsTheRunNamingItWithNothingReplaced) {
  TempDir dir;
  prepare(dir);
  const testing::Files before = testing::snapshot(dir);
  HANDLE node = hold(dir.file("QUILLBOX.TXT"));
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  auto result = run_in(dir, {"CALLER1"});
  CloseHandle(node);
  EXPECT_EQ(result.status, kExitIoError);
  EXPECT_TRUE(result.console.ends_with(
      stop_end("(QUILLBOX.TXT) is in use by another program: close it and run again.")))
      << result.console;
  EXPECT_EQ(testing::snapshot(dir), before);
  testing::expect_no_temp_files(dir);
}

// A read-only QUILLBOX.DAT is refused before anything is replaced; read-only
// reports are replaced and stay read-only.
TEST(RunFilesWindows, AReadOnlyStoreIsRefusedBeforeTheReportsAreReplaced) {
  TempDir dir;
  prepare(dir);
  const testing::Files before = testing::snapshot(dir);
  ASSERT_TRUE(SetFileAttributesA(dir.file("QUILLBOX.DAT").c_str(), FILE_ATTRIBUTE_READONLY));
  auto result = run_in(dir, {"CALLER1"});
  EXPECT_EQ(result.status, kExitIoError);
  EXPECT_TRUE(result.console.ends_with(stop_end("Cannot replace (QUILLBOX.DAT): it is read-only.")))
      << result.console;
  EXPECT_EQ(testing::snapshot(dir), before);
  SetFileAttributesA(dir.file("QUILLBOX.DAT").c_str(), FILE_ATTRIBUTE_NORMAL);

  ASSERT_TRUE(SetFileAttributesA(dir.file("QUILLBOX.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  result = run_in(dir, {"CALLER1"});
  EXPECT_EQ(result.status, kExitOk) << result.console;
  EXPECT_NE(dir.read("QUILLBOX.TXT"), "old report");
  EXPECT_TRUE(GetFileAttributesA(dir.file("QUILLBOX.TXT").c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(dir.file("QUILLBOX.TXT").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A program that holds QUILLBOX.LCK is waited for, saying so, then named.
TEST(RunFilesWindows, ALockFileHeldByAnotherProgramIsNamed) {
  TempDir dir;
  prepare(dir);
  HANDLE other = hold(dir.file("QUILLBOX.LCK"));
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  testing::RunOptions options;
  options.lock_wait_ms = 1200;
  auto result = run_in(dir, {"CALLER1"}, options);
  CloseHandle(other);
  EXPECT_NE(result.console.find("\n(QUILLBOX.LCK) is in use by another program; waiting up to "
                                "1200 milliseconds.\n"),
            std::string::npos)
      << result.console;
  EXPECT_EQ(result.status, kExitIoError);
  EXPECT_TRUE(result.console.ends_with(
      stop_end("(QUILLBOX.LCK) is in use by another program: close it and run again.")))
      << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), kStore);
}

// A BBS directory that cannot be searched (a device path stands for a
// network drive gone, since wine lets root search everything) is not a
// directory without the log: the run stops saying so, not "not found".
TEST(RunFilesWindows, AnUnsearchableDirectoryStopsTheRunInsteadOfFindingNothing) {
  std::ostringstream console;
  std::istringstream keyboard("My BBS\n\n");
  RunEnv env;
  env.console = &console;
  env.keyboard = &keyboard;
  env.clock.fixed = true;
  env.directory = "\\\\.\\PhysicalDrive0";
  const int status = run_quillbox({"CALLER1"}, env);
  EXPECT_EQ(status, kExitIoError) << console.str();
  EXPECT_NE(console.str().find("Cannot read the directory ("), std::string::npos) << console.str();
  EXPECT_EQ(console.str().find("not found"), std::string::npos) << console.str();
}

}  // namespace
}  // namespace quillbox
