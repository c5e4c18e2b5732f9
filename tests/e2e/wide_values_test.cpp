// The built program on what 32-bit systems get wrong unless they are asked
// for 64-bit file offsets and time: directory listings on file systems with
// 64-bit entries (names found without case, a killed run's files cleared),
// logs of 2 GiB and more, and dates after January 2038.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/run_stop.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::run_binary;
using testing::TempDir;

std::string stored(const std::string& start, const std::vector<std::string>& triples) {
  std::vector<std::string> lines = {"Harbor Light", start};
  lines.insert(lines.end(), triples.begin(), triples.end());
  return crlf(lines);
}

TEST(WideValues, NamesAreFoundWithoutCaseAndAKilledRunsFilesCleared) {
  TempDir dir;
  dir.write("Caller1", crlf({"Sales (1) conference joined"}));
  dir.write("quillbox.dat", stored("JANUARY 5, 1992", {"SALES (1)", " 2", " 0"}));
  dir.write(".QUILLBOX.DAT.99999.1.tmp", "left by a killed run");
  auto result = run_binary(dir, {"caller1"});
  ASSERT_EQ(result.status, kExitOk) << result.console;
  EXPECT_NE(result.console.find("  1. Scanning (CALLER1) for conference activity."),
            std::string::npos);
  EXPECT_NE(result.console.find("  2. Reading (QUILLBOX.DAT) for stored information."),
            std::string::npos)
      << "quillbox.dat must be found as QUILLBOX.DAT";
  EXPECT_EQ(dir.read("quillbox.dat"), stored("JANUARY 5, 1992", {"SALES (1)", " 3", " 0"}));
  EXPECT_FALSE(dir.exists(".QUILLBOX.DAT.99999.1.tmp"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"Caller1", "QUILLBOX.ANS", "QUILLBOX.MRK",
                                                   "QUILLBOX.TXT", "quillbox.dat"}));
}

// A log of 2.2 GB of short lines, with an event in the first line, one just
// past 2 GiB and one at the very end: each is counted. (The log is written
// out in full: a hole would be one run of NUL bytes, far slower to scan.)
TEST(WideValues, ALogPastTwoGibIsReadToItsEnd) {
  TempDir dir;
  constexpr std::size_t kUnit = 64;  // an event line, or two lines of x, padded to 64 bytes
  const std::string event = "SALES (1) CONFERENCE JOINED\r\n";
  const std::string event_unit = event + std::string(kUnit - event.size() - 2, 'x') + "\r\n";
  const std::string filler_unit = std::string(kUnit - 2, 'x') + "\r\n";
  constexpr std::int64_t kUnits = 2'200'000'000 / kUnit;
  const std::int64_t events[] = {0, (std::int64_t{1} << 31) / kUnit + 1, kUnits - 1};
  constexpr std::int64_t kBlockUnits = 16384;
  std::string block;
  for (std::int64_t i = 0; i < kBlockUnits; ++i) block += filler_unit;
  int fd = ::open(dir.file("CALLER1").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  for (std::int64_t first = 0; first < kUnits; first += kBlockUnits) {
    std::int64_t units = std::min(kBlockUnits, kUnits - first);
    std::string piece = block.substr(0, static_cast<std::size_t>(units) * kUnit);
    for (std::int64_t at : events) {
      if (at >= first && at < first + units) {
        piece.replace(static_cast<std::size_t>(at - first) * kUnit, kUnit, event_unit);
      }
    }
    ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(first) * kUnit),
              static_cast<ssize_t>(piece.size()))
        << "cannot write the log (disk full?)";
  }
  ASSERT_EQ(::close(fd), 0);
  dir.write("QUILLBOX.DAT", stored("JANUARY 5, 1992", {}));
  auto result = run_binary(dir, {"CALLER1"});
  ASSERT_EQ(result.status, kExitOk) << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), stored("JANUARY 5, 1992", {"SALES (1)", " 3", " 0"}));
}

// The date comes from the system clock, set to 2040 for the program alone by
// faketime's library (the preload reaches an emulator as well).
TEST(WideValues, ADateIn2040IsWrittenAsIs) {
  const std::string library = QUILLBOX_FAKETIME_LIBRARY;
  ASSERT_TRUE(!library.empty() && ::access(library.c_str(), R_OK) == 0)
      << "libfaketime.so.1 not found: install Debian's faketime package and configure again";
  const std::vector<std::string> in_2040 = {
      "LD_PRELOAD=" + library, "FAKETIME=@2040-06-01 12:00:00", "DONT_FAKE_MONOTONIC=1",
      "NO_FAKE_STAT=1", "ASAN_OPTIONS=verify_asan_link_order=0"};
  TempDir dir;
  dir.write("CALLER1", "");
  dir.write("QUILLBOX.DAT", stored("JANUARY 5, 1992", {"SALES (1)", " 2", " 0"}));
  auto result = run_binary(dir, {"CALLER1"}, "", in_2040);
  ASSERT_EQ(result.status, kExitOk) << result.console;
  EXPECT_NE(dir.read("QUILLBOX.TXT").find("JANUARY 5, 1992  THROUGH  JUNE 1, 2040\r\n"),
            std::string::npos)
      << dir.read("QUILLBOX.TXT");

  TempDir first;
  first.write("CALLER1", "");
  first.write("CNAMES", testing::cnames_file({"Main Board", "Sales"}));
  auto made = run_binary(first, {"CALLER1"}, "Harbor Light\n\n", in_2040);
  ASSERT_EQ(made.status, kExitOk) << made.console;
  EXPECT_EQ(first.read("QUILLBOX.DAT").substr(0, 28), crlf({"Harbor Light", "JUNE 1, 2040"}));
}

}  // namespace
}  // namespace quillbox
