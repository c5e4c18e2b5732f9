// Whole runs through the driver: the store carried over, first runs with
// piped answers, and malformed store and CNAMES files.
#include <gtest/gtest.h>

#include <map>

#include "common/run_stop.h"
#include "platform/console.h"
#include "platform/file_writer.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::banner_text;
using testing::cnames_file;
using testing::crlf;
using testing::expect_no_temp_files;
using testing::run_in;
using testing::RunOptions;
using testing::TempDir;

const char kPrompt1[] = "     What is the name of your BBS? ";
const char kPrompt2[] = "     Enter Drive & Path Only for CNAMES file (Enter)=CurrentDir? ";

const std::string kSteps3To5 =
    "  3. Writing Updated Information to (QUILLBOX.DAT).\n"
    "  4. Writing output file (QUILLBOX.TXT) & (QUILLBOX.ANS).\n"
    "  5. You should now delete (LOG) to prevent this information\n"
    "     from being re-calculated next time you run QUILLBOX!\n"
    "\n"
    "Program Completed!\n";

// The transcript of a first run in `dir` up to its first question.
std::string first_run_start(const TempDir& dir) {
  return banner_text() +
         "  1. Scanning (LOG) for conference activity.\a\n"
         "  2. File (QUILLBOX.DAT) not found, creating new one!\n\a"
         "     It will be created in the directory (" +
         dir.path + ").\n";
}

const std::string kLog = crlf({"Games (4) conference joined", "Message left: Chat (5) to all",
                               "MESSAGE LEFT: GAMES (4) TO SYSOP", "chat (5) conference joined",
                               "CHAT (5) CONFERENCE JOINED"});

// Every file of the directory with its content.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.names()) files[name] = dir.read(name);
  return files;
}

TEST(StoreRun, TotalsCarryOverInTheStoredFormat) {
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("QUILLBOX.DAT", crlf({"The Board", "MARCH 7, 1992", "SALES (2)", " 5", " 2", "TECH (3)",
                                  " 1", " 1", "GAMES (4)", " 0", " 4"}));
  auto result = run_in(dir, {"log"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, banner_text() +
                                "  1. Scanning (LOG) for conference activity.\n"
                                "  2. Reading (QUILLBOX.DAT) for stored information.\n" +
                                kSteps3To5);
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
  EXPECT_FALSE(dir.exists("QUILLBOX.DAT"));
  EXPECT_EQ(dir.read("quillbox.dat"),
            crlf({"B", "D", "GAMES (4)", " 2", " 2", "CHAT (5)", " 2", " 1"}));
}

// --- First runs -------------------------------------------------------------

struct FirstRunCase {
  const char* what;
  std::string keyboard;
  std::string cnames_at;  // where CNAMES lies, relative to the BBS directory
  std::string echoed_bbs_name;
  std::string echoed_path_answer;
  std::string bbs_name;
};

class FirstRun : public ::testing::TestWithParam<FirstRunCase> {};
void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.what; }

TEST_P(FirstRun, AsksSeedsAndWritesTheStore) {
  const FirstRunCase& c = GetParam();
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write(c.cnames_at, cnames_file({"Main Board", "Sales", "", "Games"}));
  RunOptions options;
  options.keyboard = c.keyboard;
  auto result = run_in(dir, {"LOG"}, options);
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(result.console, first_run_start(dir) + kPrompt1 + c.echoed_bbs_name + "\n" + kPrompt2 +
                                c.echoed_path_answer + "\n" + kSteps3To5);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"),
            crlf({c.bbs_name, "MARCH 14, 1992", "GAMES (4)", " 1", " 1", "CHAT (5)", " 2", " 1",
                  "SALES (1)", " 0", " 0", "GAMES (3)", " 0", " 0"}));
  expect_no_temp_files(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirstRun,
    ::testing::Values(
        FirstRunCase{"CurrentDirectory", "My BBS\n\n", "CNAMES", "My BBS", "", "My BBS"},
        FirstRunCase{"DirectoryWithoutSeparator", "My BBS\nbbs\n", "bbs/CNAMES", "My BBS", "bbs",
                     "My BBS"},
        FirstRunCase{"DirectoryWithSeparator", "My BBS\nbbs/\n", "bbs/CNAMES", "My BBS", "bbs/",
                     "My BBS"},
        FirstRunCase{"NamesFoundWithoutCase", "My BBS\nBBS\n", "Bbs/cnames", "My BBS", "BBS",
                     "My BBS"},
        FirstRunCase{"EmptyBbsName", "\n\n", "CNAMES", "", "", ""},
        FirstRunCase{"CrLfAnswers", " my bbs \r\nbbs\r\n", "bbs/CNAMES", " my bbs ", "bbs",
                     " my bbs "},
        // Answers from a file saved by Notepad: its UTF-8 byte-order
        // mark is no part of the BBS's name.
        FirstRunCase{"AnswersBeginningWithAByteOrderMark", "\xEF\xBB\xBFMy BBS\r\n\xEF\xBB\xBF\r\n",
                     "CNAMES", "My BBS", "", "My BBS"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(FirstRunDriver, AbsoluteDirectoryAndTheNextRunReadsTheStore) {
  TempDir dir;
  TempDir elsewhere;
  dir.write("LOG", kLog);
  elsewhere.write("CNAMES", cnames_file({"Main", "Games"}));
  RunOptions options;
  options.keyboard = "Board\n" + elsewhere.path + "\n";
  ASSERT_EQ(run_in(dir, {"LOG"}, options).status, 0);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), crlf({"Board", "MARCH 14, 1992", "GAMES (4)", " 1", " 1",
                                            "CHAT (5)", " 2", " 1", "GAMES (1)", " 0", " 0"}));
  // The second run asks nothing: there is no keyboard input left to give.
  options.keyboard.clear();
  options.today = {1992, 4, 1};
  auto second = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(second.status, 0) << second.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), crlf({"Board", "MARCH 14, 1992", "GAMES (4)", " 2", " 2",
                                            "CHAT (5)", " 4", " 2", "GAMES (1)", " 0", " 0"}));
}

TEST(FirstRunDriver, PromptsInColour13AnswersIn15) {
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("CNAMES", cnames_file({"Main"}));
  RunOptions options;
  options.keyboard = "My BBS\n\n";
  options.colour = true;
  auto result = run_in(dir, {"LOG"}, options);
  ASSERT_EQ(result.status, 0);
  std::string magenta(pc_colour_sequence(13));
  std::string white(pc_colour_sequence(15));
  EXPECT_NE(result.console.find(magenta + kPrompt1 + white + "My BBS\n" + magenta + kPrompt2 +
                                white + "\n" + "  3. "),
            std::string::npos);
}

TEST(FirstRunDriver, TerminalEchoIsNotRepeated) {
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("CNAMES", cnames_file({"Main"}));
  RunOptions options;
  options.keyboard = "My BBS\n\n";
  options.echo_answers = false;
  auto result = run_in(dir, {"LOG"}, options);
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(
      result.console,
      first_run_start(dir) + kPrompt1 + kPrompt2 + kSteps3To5);  // the terminal showed the rest
}

struct StopCase {
  const char* what;
  std::string keyboard;
  int status;
  std::string console_tail;
};

class FirstRunStop : public ::testing::TestWithParam<StopCase> {};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

TEST_P(FirstRunStop, EndsWithItsMessageAndWritesNothing) {
  const StopCase& c = GetParam();
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("bbs/CNAMES", cnames_file({"Main", "Games"}));
  auto before = snapshot(dir);
  RunOptions options;
  options.keyboard = c.keyboard;
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, c.status);
  ASSERT_GE(result.console.size(), c.console_tail.size()) << result.console;
  EXPECT_EQ(result.console.substr(result.console.size() - c.console_tail.size()), c.console_tail);
  EXPECT_EQ(snapshot(dir), before);
}

const std::string kNoFile = "QUILLBOX.DAT was not changed: this callers log may be run again.\n";

INSTANTIATE_TEST_SUITE_P(
    Stops, FirstRunStop,
    ::testing::Values(
        StopCase{"CnamesMissing", "My BBS\nnowhere\n", kExitNoInput,
                 std::string(kPrompt2) + "nowhere\n\a     File (" +
                     testing::joined("nowhere", "CNAMES") + ") not found, program aborting!\n" +
                     kNoFile + "\a"},
        StopCase{"CnamesAnswerNamesTheFile", "My BBS\nbbs/CNAMES\n", kExitNoInput,
                 "\a     File (" + testing::joined("bbs/CNAMES", "CNAMES") +
                     ") not found, program aborting!\n" + kNoFile + "\a"},
        StopCase{"EndOfInputAtFirstPrompt", "", kExitNoInput,
                 std::string(kPrompt1) +
                     "\nEnd of input: no answer came for the question above.\n" + kNoFile},
        StopCase{"EndOfInputAtSecondPrompt", "My BBS\n", kExitNoInput,
                 std::string(kPrompt2) +
                     "\nEnd of input: no answer came for the question above.\n" + kNoFile},
        StopCase{"AnswerWithCtrlZ",
                 "My\x1a"
                 "BBS\nbbs\n",
                 kExitDataError,
                 std::string(kPrompt1) +
                     "\nThe answer cannot be used: it holds a NUL, Ctrl-Z or CR character, which "
                     "QUILLBOX.DAT cannot hold.\n" +
                     kNoFile}),
    [](const auto& p) { return std::string(p.param.what); });

// --- Malformed store and CNAMES files ---------------------------------------

struct MalformedCase {
  const char* what;
  std::string store;   // QUILLBOX.DAT, or empty for a first run
  std::string cnames;  // CNAMES on a first run
  std::string where;   // the location line
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

TEST_P(Malformed, StopsWithInputPastEndAndChangesNothing) {
  const MalformedCase& c = GetParam();
  TempDir dir;
  dir.write("LOG", kLog);
  RunOptions options;
  if (c.cnames.empty()) {
    dir.write("QUILLBOX.DAT", c.store);
  } else {
    dir.write("CNAMES", c.cnames);
    options.keyboard = "My BBS\n\n";
  }
  auto before = snapshot(dir);
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, kExitDataError);
  std::string tail = "\nInput past end of file\n" + c.where + "\n" + kNoFile;
  ASSERT_GE(result.console.size(), tail.size()) << result.console;
  EXPECT_EQ(result.console.substr(result.console.size() - tail.size()), tail) << result.console;
  EXPECT_EQ(result.console.find("  3."), std::string::npos);
  EXPECT_EQ(snapshot(dir), before);
}

const std::string kHeader = crlf({"BBS", "MARCH 7, 1992"});
const std::string kTriple = crlf({"GAMES (4)", " 1", " 2"});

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
