// The first run's questions: one answer read, refused or echoed, the CNAMES
// path an answer names, and whole first runs with piped answers.
#include "driver/first_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/run_stop.h"
#include "platform/console.h"
#include "support/file_checks.h"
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

// The answer is taken as a directory. A separator goes in only where the answer does not already
// end in one, so "/bbs/" gives "/bbs/CNAMES" and not a doubled slash. Only a truly empty answer
// means the current directory: three spaces stay a directory name of three spaces.
TEST(CnamesPath, SeparatorRule) {
  EXPECT_EQ(cnames_path(""), testing::joined(".", "CNAMES"));
  EXPECT_EQ(cnames_path("/bbs"), testing::joined("/bbs", "CNAMES"));
  EXPECT_EQ(cnames_path("/bbs/"), "/bbs/CNAMES");
  EXPECT_EQ(cnames_path("   "), testing::joined("   ", "CNAMES"));
  EXPECT_EQ(cnames_path("Data Dir"), testing::joined("Data Dir", "CNAMES"));
}

// What one question gave: the answer returned to the caller, and the bytes written to the console,
// prompt included.
struct Asked {
  std::string answer;
  std::string console;
};

// Puts one question over string streams made afresh for each call, so input left unread by one
// call never reaches the next. A RunStop thrown by ask() passes straight out to the caller, and
// the checks below it are then skipped.
Asked ask_with(const std::string& typed, bool echo) {
  std::ostringstream out;
  std::istringstream in(typed);
  Console console = make_console(out, false);
  FirstRunIo io;
  io.console = &console;
  io.keyboard = &in;
  io.echo_answers = echo;
  Asked a;
  a.answer = ask(io, "Q? ");
  a.console = out.str();
  // These hold with echo off too, where only "Q? " was written: the Enter that the terminal echoed
  // has moved the cursor, so the column must count as 0 again. They are EXPECTs because an ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_EQ(console.column, 0);
  EXPECT_EQ(console.current_colour, 15);
  return a;
}

// The answer stops at the first line end, so "next" stays unread. A CR is dropped with its LF,
// leading spaces are kept, and a last line without a line end still counts as an answer.
TEST(Ask, OneLinePerAnswerWithEcho) {
  EXPECT_EQ(ask_with("My BBS\nnext\n", true).answer, "My BBS");
  EXPECT_EQ(ask_with("My BBS\nnext\n", true).console, "Q? My BBS\n");
  EXPECT_EQ(ask_with("My BBS\r\n", true).answer, "My BBS");  // piped from a CR LF file
  EXPECT_EQ(ask_with("\n", true).answer, "");
  EXPECT_EQ(ask_with("  last line", true).answer, "  last line");  // no line end at the end
  // The terminal echoed it already: nothing more is written.
  EXPECT_EQ(ask_with("typed\n", false).console, "Q? ");
  // A long answer runs on past the edge, as typed text does on screen.
  std::string long_answer(100, 'x');
  EXPECT_EQ(ask_with(long_answer + "\n", true).console, "Q? " + long_answer + "\n");
}

TEST(Ask, EndOfInputAndAnswersThatCannotBeStored) {
  struct Case {
    std::string typed;
    int status;
    const char* why;
  };
  // The NUL case gives its length, since a plain literal would be cut at the NUL. The Ctrl-Z
  // literal is split because B is a hex digit and would be read as part of the escape. In
  // "AB\r\r\n" one CR belongs to the line end and the other is left in the answer, which is why it
  // is refused.
  const Case cases[] = {
      {"", kExitNoInput, "End of input: no answer came"},
      {std::string("A\0B\n", 4), kExitDataError, "NUL, Ctrl-Z or CR"},
      {"A\x1a"
       "B\n",
       kExitDataError, "NUL, Ctrl-Z or CR"},
      {"A\rB\n", kExitDataError, "NUL, Ctrl-Z or CR"},
      {"AB\r\r\n", kExitDataError, "NUL, Ctrl-Z or CR"},
      {std::string(kMaxAnswerLength + 1, 'x') + "\n", kExitDataError, "longer than"},
  };
  for (const Case& c : cases) {
    try {
      ask_with(c.typed, true);
      ADD_FAILURE() << "accepted an answer of " << c.typed.size() << " bytes";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, c.status) << c.typed.size();
      // Fatal, because front() on an empty list is undefined.
      ASSERT_EQ(stop.lines.size(), 1u);
      EXPECT_NE(stop.lines.front().find(c.why), std::string::npos) << stop.lines.front();
    }
  }
  // The limit itself is accepted, and the CR of the line end does not count towards it.
  EXPECT_EQ(ask_with(std::string(kMaxAnswerLength, 'x') + "\r\n", true).answer.size(),
            kMaxAnswerLength);
}

// --- Whole first runs ------------------------------------------------------

const char kPrompt1[] = "     What is the name of your BBS? ";
const char kPrompt2[] = "     Enter Drive & Path Only for CNAMES file (Enter)=CurrentDir? ";

const std::string kSteps3To5 = testing::steps_3_to_5_text("LOG");

// The transcript of a first run in `dir` up to its first question.
std::string first_run_start(const TempDir& dir) {
  // The bells are part of the compared bytes: the first comes before its line end, the second
  // after it.
  return banner_text() +
         "  1. Scanning (LOG) for conference activity.\a\n"
         "  2. File (QUILLBOX.DAT) not found, creating new one!\n\a"
         "     It will be created in the directory (" +
         dir.path + ").\n";
}

// Gives GAMES (4) one join and one message, and CHAT (5) two joins and one message. The mixed case
// shows that spellings differing only in case are counted as one conference.
const std::string kLog = crlf({"Games (4) conference joined", "Message left: Chat (5) to all",
                               "MESSAGE LEFT: GAMES (4) TO SYSOP", "chat (5) conference joined",
                               "CHAT (5) CONFERENCE JOINED"});

// The echoed texts are kept apart from the typed keyboard input because CRs and byte-order marks
// are typed but neither echoed nor stored.
struct FirstRunCase {
  const char* what;
  std::string keyboard;
  std::string cnames_at;  // where CNAMES lies, relative to the BBS directory
  std::string echoed_bbs_name;
  std::string echoed_path_answer;
  std::string bbs_name;
};

class FirstRun : public ::testing::TestWithParam<FirstRunCase> {};
// Found by GoogleTest through the type's namespace, so a failure shows the case's name.
void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.what; }

TEST_P(FirstRun, AsksSeedsAndWritesTheStore) {
  const FirstRunCase& c = GetParam();
  TempDir dir;
  dir.write("LOG", kLog);
  // A conference's number is its position, counted from 0. Position 0 is not seeded, and the empty
  // name at 2 is skipped but keeps its number, so Games becomes GAMES (3).
  dir.write(c.cnames_at, cnames_file({"Main Board", "Sales", "", "Games"}));
  RunOptions options;
  options.keyboard = c.keyboard;
  auto result = run_in(dir, {"LOG"}, options);
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(result.console, first_run_start(dir) + kPrompt1 + c.echoed_bbs_name + "\n" + kPrompt2 +
                                c.echoed_path_answer + "\n" + kSteps3To5);
  // Each record is name, joins, messages. The log's conferences come first, then the seeds at
  // zero. GAMES (4) and GAMES (3) stay separate records because the number is part of the name.
  EXPECT_EQ(dir.read("QUILLBOX.DAT"),
            crlf({c.bbs_name, "MARCH 14, 1992", "GAMES (4)", " 1", " 1", "CHAT (5)", " 2", " 1",
                  "SALES (1)", " 0", " 0", "GAMES (3)", " 0", " 0"}));
  expect_no_temp_files(dir);
}

// Each case's name becomes part of a test name, so it must be unique and hold only letters, digits
// or underscores. In the byte-order mark case the second answer is nothing but the mark, and so
// counts as empty: the current directory.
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
        // Answers from a file that a Windows editor saved as UTF-8:
        // its byte-order mark is no part of the BBS's name.
        FirstRunCase{"AnswersBeginningWithAByteOrderMark", "\xEF\xBB\xBFMy BBS\r\n\xEF\xBB\xBF\r\n",
                     "CNAMES", "My BBS", "", "My BBS"}),
    [](const auto& p) { return std::string(p.param.what); });

// The same log is counted twice, so the second run doubles the totals: CHAT (5) goes from 2 and 1
// to 4 and 2.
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
  // A later day, yet the store must keep the date of its first run.
  options.today = {1992, 4, 1};
  auto second = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(second.status, 0) << second.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), crlf({"Board", "MARCH 14, 1992", "GAMES (4)", " 2", " 2",
                                            "CHAT (5)", " 4", " 2", "GAMES (1)", " 0", " 0"}));
}

// The second answer is empty, so its colour change is followed directly by the line end, and step
// 3 starts with no further colour sequence.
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

// Not even the line ends of the answers are written, so the two prompts stand side by side in the
// transcript.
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

// Only the end of the console output is compared, so a tail may start at whichever prompt or
// message matters to the case.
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
  // Taken after the setup and compared whole at the end, so a new, changed or missing file fails
  // the test.
  auto before = testing::snapshot(dir);
  RunOptions options;
  options.keyboard = c.keyboard;
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, c.status);
  // Fatal, because the subtraction below is unsigned: output shorter than the tail would wrap
  // round to a huge position and make substr throw.
  ASSERT_GE(result.console.size(), c.console_tail.size()) << result.console;
  EXPECT_EQ(result.console.substr(result.console.size() - c.console_tail.size()), c.console_tail);
  EXPECT_EQ(testing::snapshot(dir), before);
}

const std::string kNoFile = "QUILLBOX.DAT was not changed: this callers log may be run again.\n";

// "bbs/CNAMES" is taken as a directory like any other answer, so the run looks for CNAMES inside
// it and stops, although the file itself exists. When input ends, the message begins with a line
// end of its own, since no answer has ended the prompt's line.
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

}  // namespace
}  // namespace quillbox
