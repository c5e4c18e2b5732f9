// Whole runs through the driver: the checks before step 1 and the scan.
#include <gtest/gtest.h>

#include <cerrno>
#include <ios>
#include <new>
#include <sstream>
#include <system_error>

#include "common/run_stop.h"
#include "driver/run.h"
#include "platform/os.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::banner_text;
using testing::run_in;
using testing::TempDir;

// The text after the banner when the arguments leave no log name. The closing bell comes after the
// last line break, so a transcript compared whole ends in the bell and not in a newline.
const std::string kUsage =
    "\aYou must specify the name of the callers log on the command line!\n"
    "For example: QUILLBOX CALLER1\n\a";

// Stands for the run's directory in an expected transcript.
const std::string kHere = "<the BBS directory>";
// What joins a directory and a name in the paths the program shows.
const std::string kSeparator(1, os_separator());

// Puts the real path where a table entry has kHere, since the entries are built before their
// TempDir exists. The search resumes at the start of the path just put in, not past it, so the
// loop ends only because dir.path does not itself contain the placeholder.
std::string with_directory(std::string text, const TempDir& dir) {
  for (auto at = text.find(kHere); at != std::string::npos; at = text.find(kHere, at)) {
    text.replace(at, kHere.size(), dir.path);
  }
  return text;
}

// Kept apart from kUsage, which has no option summary: a misused option is answered with its own
// sentence and then these lines.
const std::string kUsageLines =
    "usage: quillbox [--new-only] [--store-as-is] callers-log\n"
    "       quillbox --help | --version\n";

// The console is compared whole, so a refusal that came after the first step's line, or printed
// anything more, would fail. The two usage cases without options and the missing-log cases differ
// in status as well as text, which lets a calling script tell them apart.
TEST(RunChecks, RefusalsBeforeStepOne) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string after_banner;
  };
  const std::vector<Case> cases = {
      {"no argument", {}, kExitUsage, kUsage},
      {"only blanks", {"   ", " "}, kExitUsage, kUsage},
      {"missing log, shown in capitals, with where it was looked for",
       {"caller9"},
       kExitNoInput,
       "\aFile (CALLER9) not found!\nIt was looked for in the directory (" + kHere + ").\n\a"},
      {"two words are one name",
       {"night", "log"},
       kExitNoInput,
       "\aFile (NIGHT LOG) not found!\nIt was looked for in the directory (" + kHere + ").\n\a"},
      {"a directory is not a log",
       {"sub"},
       kExitNoInput,
       "\aFile (SUB) not found!\nIt was looked for in the directory (" + kHere + ").\n\a"},
      {"a log in a directory, found without case: that directory was looked in",
       {"Sub/caller9"},
       kExitNoInput,
       "\aFile (SUB/CALLER9) not found!\nIt was looked for in the directory (" + kHere +
           kSeparator + "sub).\n\a"},
      {"a directory that is not there is said to be missing",
       {"bbs3/caller1"},
       kExitNoInput,
       "\aFile (BBS3/CALLER1) not found!\nIt was looked for in the directory (" + kHere +
           kSeparator + "BBS3), which does not exist.\n\a"},
      {"an unknown option", {"-v"}, kExitUsage, "\aUnknown option (-v).\n" + kUsageLines + "\a"},
      {"an unknown option after --new-only, named as typed",
       {"--new-only", "--Verbose", "CALLER1"},
       kExitUsage,
       "\aUnknown option (--Verbose).\n" + kUsageLines + "\a"},
      {"an option after the name",
       {"caller1", "--new-only"},
       kExitUsage,
       "\aOptions go before the log name: (--new-only) came after (CALLER1).\n" + kUsageLines +
           "\a"},
      {"help with more after it",
       {"--help", "x"},
       kExitUsage,
       "\aThe option (--help) is given alone, without a log name.\n" + kUsageLines + "\a"},
      {"--new-only twice",
       {"--new-only", "--NEW-ONLY", "LOG"},
       kExitUsage,
       "\aThe option (--NEW-ONLY) is given once, before the log name.\n" + kUsageLines + "\a"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Creates the directory `sub` along with the file. That gives the table a directory to refuse
    // as a log, and lets "Sub/caller9" resolve to the name on disk, `sub`, while "bbs3" matches
    // nothing and is reported as missing in capitals.
    dir.write("sub/x", "");
    // Taken after `sub/x` is written, so that the setup is not counted as a change. Names are
    // compared, not contents.
    auto before = dir.names();
    auto result = run_in(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.console, banner_text() + with_directory(c.after_banner, dir)) << c.what;
    EXPECT_EQ(dir.names(), before) << c.what << ": no file may be touched";
  }
}

// A file that really has an option's name, or a name with an option in it,
// is still the log.
TEST(RunChecks, FilesNamedLikeOptionsAreLogs) {
  // Without such files these arguments are refused: "-v" is an unknown option, and {"caller1",
  // "--new-only"} has an option after the name. Here the file exists, and that alone turns the
  // same words into a log name.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-v"}, {"caller1", "--new-only"}, {"--help", "x"}, {"--new-only", "-x"}}) {
    TempDir dir;
    const std::string name = log_name_from_arguments(arguments);
    // The joined name of the last list is "--NEW-ONLY -X", but there the first word is still taken
    // as an option and only "-x" names the log. The other lists are one name as a whole, such as
    // "CALLER1 --NEW-ONLY".
    const std::string file = name == "--NEW-ONLY -X" ? "-x" : name;
    dir.write(file, "");
    // A store that already names the BBS. With no store the run asks for the name at the keyboard,
    // as the last test in this file relies on.
    dir.write("QUILLBOX.DAT", "BBS\r\nJANUARY 1, 1992\r\n");
    auto result = run_in(dir, arguments);
    EXPECT_EQ(result.status, kExitOk) << result.console;
  }
}

TEST(RunChecks, HelpAndVersionArePlainTextAlone) {
  const std::string version = "quillbox 1.1b\n";
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  // The words match in either case and after leading blanks. A trailing blank is not forgiven:
  // "--version " is a usage error in the next test.
  const std::vector<Case> cases = {
      {{"--help"}, true},   {{"-h"}, true},         {{"-?"}, true}, {{"/?"}, true},
      {{"  --HeLp"}, true}, {{"--version"}, false}, {{"-H"}, true}, {{"--VERSION"}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::RunOptions colour;
    // Colour is asked for on purpose: the check for control characters below then shows that these
    // texts ignore it, where it would otherwise prove little.
    colour.colour = true;
    auto result = run_in(dir, c.arguments, colour);
    EXPECT_EQ(result.status, kExitOk) << c.arguments[0];
    if (c.help) {
      // A match at position 0 means that no banner comes before the usage line.
      EXPECT_EQ(
          result.console.rfind("usage: quillbox [--new-only] [--store-as-is] callers-log\n", 0), 0u)
          << result.console;
#ifdef _WIN32
      const char* const read_on = "README.TXT";  // no man pages on Windows
#else
      const char* const read_on = "man quillbox";
#endif
      for (const char* named : {"QUILLBOX.DAT", "QUILLBOX.TXT", "QUILLBOX.ANS", read_on}) {
        EXPECT_NE(result.console.find(named), std::string::npos) << named;
      }
    } else {
      EXPECT_EQ(result.console, version);
    }
    for (char ch : result.console) {
      // The cast keeps bytes above 127 from counting as negative where char is signed. Escape
      // (27), the bell (7) and a carriage return (13) are below 32 and fail.
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 32)
          << c.arguments[0] << ": control character " << int(ch);
    }
    EXPECT_TRUE(dir.names().empty()) << c.arguments[0];
  }
}

// Near the request words: a word beginning with "-" is an option, misused
// or unknown (64); anything else is a log's name, here missing (66).
TEST(RunChecks, NearHelpWordsAreOptionsOrLogNames) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  for (const Case& c : std::vector<Case>{{{"--help", "x"}, kExitUsage},
                                         {{"-help"}, kExitUsage},
                                         {{"--helpx"}, kExitUsage},
                                         {{"--version "}, kExitUsage},
                                         {{"?"}, kExitNoInput},
                                         {{"help", "-"}, kExitNoInput}}) {
    TempDir dir;
    auto result = run_in(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[0];
    const bool usage = result.console.find(kUsageLines) != std::string::npos;
    EXPECT_EQ(usage, c.status == kExitUsage) << result.console;
    // The message has to start one place after the banner, the one being the bell that opens a
    // refusal. For a usage error it must not appear at all, hence npos.
    EXPECT_EQ(result.console.find("File (" + log_name_from_arguments(c.arguments) + ") not found!"),
              c.status == kExitUsage ? std::string::npos : banner_text().size() + 1)
        << result.console;
  }
}

// Words are joined by one blank, leading blanks go, and trailing ones stay. Only ASCII letters are
// raised, so the byte E9 passes unchanged whatever the locale. No arguments give an empty name,
// which the run refuses with kUsage.
TEST(RunChecks, LogNameRule) {
  EXPECT_EQ(log_name_from_arguments({"  caller1"}), "CALLER1");
  EXPECT_EQ(log_name_from_arguments({"night", "log "}), "NIGHT LOG ");
  EXPECT_EQ(log_name_from_arguments({"a\xe9z"}), "A\xe9Z");
  EXPECT_EQ(log_name_from_arguments({}), "");
}

TEST(RunChecks, SmallLettersFindTheLogWhateverItsCase) {
  TempDir dir;
  dir.write("Caller1", "");
  dir.write("QUILLBOX.DAT", "BBS\r\nJANUARY 1, 1992\r\n");
  auto result = run_in(dir, {"caller1"});
  EXPECT_EQ(result.status, kExitOk) << result.console;
  // Step 1 shows the name as raised from the arguments, while step 5 shows the one found on disk,
  // so the two lines differ for the same file.
  EXPECT_NE(result.console.find("  1. Scanning (CALLER1) for conference activity."),
            std::string::npos)
      << result.console;
  EXPECT_NE(result.console.find("  5. You should now delete (Caller1) to prevent"),
            std::string::npos)
      << "the log as it is named on the disk: " << result.console;
}

// A run without arguments is enough here: it prints the banner and a refusal, and needs no files.
TEST(RunChecks, ColourSequencesOnlyWhenAsked) {
  TempDir dir;
  auto plain = run_in(dir, {});
  EXPECT_EQ(plain.console.find('\x1b'), std::string::npos);
  testing::RunOptions colour_on;
  colour_on.colour = true;
  auto coloured = run_in(dir, {}, colour_on);
  EXPECT_EQ(coloured.console.rfind("\x1b[92;40mQuillbox v1.1b\n", 0), 0u) << coloured.console;
  EXPECT_NE(coloured.console.find("\x1b[93;40m"), std::string::npos);
  // The reset sequence is four bytes long and has to be the very last output, after the bell that
  // ends kUsage; otherwise the colour would carry over into the shell.
  EXPECT_EQ(coloured.console.substr(coloured.console.size() - 4), "\x1b[0m")
      << "the terminal is reset at exit";
}

TEST(RunChecks, AnEmptyLogGoesThroughAllFiveSteps) {
  testing::TempDir dir;
  // The first number grows with the joins counted, as in the owner test, where one join in each of
  // two runs takes 1 to 3. A 7 that stays 7 therefore shows that nothing was added, though step 3
  // still reports writing the store.
  const std::string store = "Harbor Light\r\nJANUARY 5, 1992\r\nASTRONOMY (2)\r\n 7\r\n 0\r\n";
  dir.write("QUILLBOX.DAT", store);
  dir.write("CALLER1", "");
  auto result = testing::run_in(dir, {"caller1"});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.console, testing::banner_text() +
                                "  1. Scanning (CALLER1) for conference activity.\n"
                                "  2. Reading (QUILLBOX.DAT) for stored information.\n"
                                "  3. Writing Updated Information to (QUILLBOX.DAT).\n"
                                "  4. Writing output file (QUILLBOX.TXT) & (QUILLBOX.ANS).\n"
                                "  5. You should now delete (CALLER1) to prevent this information\n"
                                "     from being re-calculated next time you run QUILLBOX!\n"
                                "\n"
                                "Program Completed!\n");
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), store) << "nothing counted, nothing changed";
  EXPECT_EQ(dir.read("CALLER1"), "") << "the log is never changed";
}

// A keyboard whose buffer throws at the first read, as a stream over a
// descriptor that cannot be read does, or as nothing in the program expects.
enum class KeyboardThrows { kReadError, kNoMemory, kSomethingElse };

// Sets no get area, so the first read has to call underflow. An istream catches what its buffer
// throws and only sets badbit, unless its exception mask asks for more; the messages expected
// below therefore need the program to let the exception through or to read the buffer itself.
struct ThrowingKeyboard : std::streambuf {
  KeyboardThrows what;
  explicit ThrowingKeyboard(KeyboardThrows w) : what(w) {}
  int_type underflow() override {
    switch (what) {
      case KeyboardThrows::kReadError:
        // The program's message has the text of the error code, "Is a directory", and not the word
        // "read" given here.
        throw std::ios_base::failure("read", std::error_code(EISDIR, std::system_category()));
      case KeyboardThrows::kNoMemory:
        throw std::bad_alloc();
      case KeyboardThrows::kSomethingElse:
        // An int does not derive from std::exception, so only a catch-all handler can stop it.
        throw 42;
    }
    // Reached only if `what` holds none of the three values.
    return traits_type::eof();
  }
};

// There is no store, so the run has to ask for the BBS name, and that first question is where the
// keyboard throws. Each kind of exception must become a status and a message, followed by the line
// that says the log may be run again.
TEST(RunChecks, NoExceptionLeavesTheRunAndNothingIsWritten) {
  struct Case {
    KeyboardThrows what;
    int status;
    std::string message;
  };
  const std::string not_changed =
      "QUILLBOX.DAT was not changed: this callers log may be run again.\n";
  const Case cases[] = {
      {KeyboardThrows::kReadError, kExitNoInput,
       "Cannot read an answer from standard input: Is a directory.\n" + not_changed},
      {KeyboardThrows::kNoMemory, kExitInternal, "Out of memory.\n" + not_changed},
      {KeyboardThrows::kSomethingElse, kExitInternal,
       "Internal error of an unknown kind.\n" + not_changed},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    dir.write("CALLER1", "GAMES (4) CONFERENCE JOINED\r\n");
    dir.write("CNAMES", testing::cnames_file({"", "GAMES"}));
    const auto before = dir.names();
    // Declared before the stream that points to it, so that it is destroyed after it. The
    // environment in turn holds only pointers to both streams.
    ThrowingKeyboard buffer(c.what);
    std::istream keyboard(&buffer);
    std::ostringstream console;
    RunEnv env;
    env.console = &console;
    env.keyboard = &keyboard;
    env.echo_answers = true;
    env.directory = dir.path;
    // Stays -1 if an exception does escape, so the status check fails too instead of reading an
    // unset value.
    int status = -1;
    EXPECT_NO_THROW(status = run_quillbox({"CALLER1"}, env));
    EXPECT_EQ(status, c.status) << console.str();
    // The question right before the message shows that the run stopped at its first read and
    // printed nothing in between.
    EXPECT_TRUE(console.str().ends_with("BBS? \n" + c.message)) << console.str();
    // The same names as before mean that no store or report was created and no lock or temporary
    // file was left behind.
    EXPECT_EQ(dir.names(), before);
  }
}

}  // namespace
}  // namespace quillbox
