// Whole runs through the driver: the store carried over, and malformed store
// and CNAMES files. (The first run's questions: tests/driver/first_run_test.cpp.)
#include <gtest/gtest.h>

#include "common/run_stop.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::banner_text;
using testing::crlf;
using testing::expect_no_temp_files;
using testing::run_in;
using testing::RunOptions;
using testing::TempDir;

const std::string kSteps3To5 = testing::steps_3_to_5_text("LOG");

// The names differ in case but must count as the same conference: GAMES (4) gets 1 join and 1
// message, CHAT (5) 2 joins and 1 message.
const std::string kLog = crlf({"Games (4) conference joined", "Message left: Chat (5) to all",
                               "MESSAGE LEFT: GAMES (4) TO SYSOP", "chat (5) conference joined",
                               "CHAT (5) CONFERENCE JOINED"});

TEST(StoreRun, TotalsCarryOverInTheStoredFormat) {
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("QUILLBOX.DAT", crlf({"The Board", "MARCH 7, 1992", "SALES (2)", " 5", " 2", "TECH (3)",
                                  " 1", " 1", "GAMES (4)", " 0", " 4"}));
  // The argument is in lower case while the file is LOG; the expected console text shows LOG.
  auto result = run_in(dir, {"log"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, banner_text() +
                                "  1. Scanning (LOG) for conference activity.\n"
                                "  2. Reading (QUILLBOX.DAT) for stored information.\n" +
                                kSteps3To5);
  // Log counts are added to stored ones: GAMES (4) goes from 0 and 4 to 1 and 5. Conferences in
  // the log come first, and the untouched SALES (2) and TECH (3) follow in stored order.
  EXPECT_EQ(dir.read("QUILLBOX.DAT"),
            crlf({"The Board", "MARCH 7, 1992", "GAMES (4)", " 1", " 5", "CHAT (5)", " 2", " 1",
                  "SALES (2)", " 5", " 2", "TECH (3)", " 1", " 1"}));
  expect_no_temp_files(dir);
}

TEST(StoreRun, StoreFoundWithoutCaseIsReplacedUnderItsOwnName) {
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("quillbox.dat", crlf({"B", "D", "GAMES (4)", " 1", " 1"}));
  ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
  // This can hold only on a file system that tells upper from lower case; elsewhere the name would
  // find quillbox.dat.
  EXPECT_FALSE(dir.exists("QUILLBOX.DAT"));
  EXPECT_EQ(dir.read("quillbox.dat"),
            crlf({"B", "D", "GAMES (4)", " 2", " 2", "CHAT (5)", " 2", " 1"}));
}

const std::string kNoFile = "QUILLBOX.DAT was not changed: this callers log may be run again.\n";

// --- Malformed store and CNAMES files ---------------------------------------

struct MalformedCase {
  const char* what;
  std::string store;   // QUILLBOX.DAT, or empty for a first run
  std::string cnames;  // CNAMES on a first run
  std::string where;   // the location line
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// MalformedCase.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

TEST_P(Malformed, StopsWithInputPastEndAndChangesNothing) {
  const MalformedCase& c = GetParam();
  TempDir dir;
  dir.write("LOG", kLog);
  RunOptions options;
  // cnames alone picks the branch, so EmptyStore, with both strings empty, runs against a store of
  // zero bytes and not as a first run.
  if (c.cnames.empty()) {
    dir.write("QUILLBOX.DAT", c.store);
  } else {
    dir.write("CNAMES", c.cnames);
    options.keyboard = "My BBS\n\n";
  }
  // Taken after the inputs are written, so the comparison at the end covers their bytes and any
  // file the run adds.
  auto before = testing::snapshot(dir);
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, kExitDataError);
  std::string tail = "\nInput past end of file\n" + c.where + "\n" + kNoFile;
  // Sizes are unsigned: with a console shorter than tail the subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(result.console.size(), tail.size()) << result.console;
  EXPECT_EQ(result.console.substr(result.console.size() - tail.size()), tail) << result.console;
  EXPECT_EQ(result.console.find("  3."), std::string::npos);
  EXPECT_EQ(testing::snapshot(dir), before);
}

const std::string kHeader = crlf({"BBS", "MARCH 7, 1992"});
const std::string kTriple = crlf({"GAMES (4)", " 1", " 2"});

// The line counts from 1 and is where the unfinished record starts, not where the file ends. The
// header is the record at 1; triples start at 3, 6 and 9.
std::string store_at(long line) {
  return "(QUILLBOX.DAT ends inside the record that begins at line " + std::to_string(line) + ")";
}

std::string cnames_at(long line) {
  return "(" + testing::joined(".", "CNAMES") + " ends inside the record that begins at line " +
         std::to_string(line) + ")";
}

std::string lines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "x\r\n";
  return s;
}

// CNAMES records are 33 lines long: 34 lines leave one line of a second record that begins at 34,
// and 86 leave 20 of a third that begins at 67. The what strings become test names, so each must
// be unique and a valid gtest name.
INSTANTIATE_TEST_SUITE_P(
    Files, Malformed,
    ::testing::Values(
        MalformedCase{"EmptyStore", "", "", store_at(1)},
        MalformedCase{"StoreOfOneLine", "BBS\r\n", "", store_at(1)},
        MalformedCase{"StoreEndsAfterAName", kHeader + "GAMES (4)\r\n", "", store_at(3)},
        MalformedCase{"StoreEndsAfterAJoinsLine", kHeader + "GAMES (4)\r\n 1\r\n", "", store_at(3)},
        MalformedCase{"StoreWithOneLineTooMany", kHeader + kTriple + "X\r\n", "", store_at(6)},
        MalformedCase{"StoreWithTwoEmptyLinesTooMany", kHeader + kTriple + kTriple + "\r\n\r\n", "",
                      store_at(9)},
        MalformedCase{"StoreCutByCtrlZ", kHeader + kTriple + "CHAT (5)\r\n\x1a 1\r\n 1\r\n", "",
                      store_at(6)},
        MalformedCase{"CnamesShorterThanOneRecord", "", lines(32), cnames_at(1)},
        MalformedCase{"CnamesOneLineTooMany", "", lines(34), cnames_at(34)},
        MalformedCase{"CnamesEndsInsideTheThirdRecord", "", lines(66 + 20) + "\x1a",
                      cnames_at(67)}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace quillbox
