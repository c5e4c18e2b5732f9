// Whole runs through the driver: the checks before step 1 and the scan.
#include <gtest/gtest.h>

#include <cerrno>
#include <ios>
#include <new>
#include <sstream>
#include <system_error>

#include "driver/run.h"
#include "support/harness.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

using testing::banner_text;
using testing::run_in;
using testing::TempDir;

const std::string kUsage =
    "\aYou must specify the name of the callers log on the command line!\n"
    "For example: QUILLBOX CALLER1\n\a";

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
      {"missing log, shown in capitals",
       {"caller9"},
       kExitNoInput,
       "\aFile (CALLER9) not found!\n\a"},
      {"two words are one name",
       {"night", "log"},
       kExitNoInput,
       "\aFile (NIGHT LOG) not found!\n\a"},
      {"a directory is not a log", {"sub"}, kExitNoInput, "\aFile (SUB) not found!\n\a"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("sub/x", "");
    auto before = dir.names();
    auto result = run_in(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.console, banner_text() + c.after_banner) << c.what;
    EXPECT_EQ(dir.names(), before) << c.what << ": no file may be touched";
  }
}

TEST(RunChecks, HelpAndVersionArePlainTextAlone) {
  const std::string version = "quillbox 1.1b\n";
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  const std::vector<Case> cases = {
      {{"--help"}, true},   {{"-h"}, true},         {{"-?"}, true}, {{"/?"}, true},
      {{"  --HeLp"}, true}, {{"--version"}, false}, {{"-H"}, true}, {{"--VERSION"}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::RunOptions colour;
    colour.colour = true;
    auto result = run_in(dir, c.arguments, colour);
    EXPECT_EQ(result.status, kExitOk) << c.arguments[0];
    if (c.help) {
      EXPECT_EQ(result.console.rfind("usage: quillbox [--new-only] callers-log\n", 0), 0u)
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
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 32)
          << c.arguments[0] << ": control character " << int(ch);
    }
    EXPECT_TRUE(dir.names().empty()) << c.arguments[0];
  }
}

TEST(RunChecks, NearHelpWordsAreLogNames) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help", "x"}, {"-help"}, {"--helpx"}, {"-v"}, {"--version "}, {"?"}}) {
    TempDir dir;
    auto result = run_in(dir, arguments);
    EXPECT_EQ(result.status, kExitNoInput) << arguments[0];
    EXPECT_EQ(result.console,
              banner_text() + "\aFile (" + log_name_from_arguments(arguments) + ") not found!\n\a");
  }
}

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
  EXPECT_NE(result.console.find("  1. Scanning (CALLER1) for conference activity."),
            std::string::npos)
      << result.console;
  EXPECT_NE(result.console.find("  5. You should now delete (CALLER1) to prevent"),
            std::string::npos);
}

TEST(RunChecks, ColourSequencesOnlyWhenAsked) {
  TempDir dir;
  auto plain = run_in(dir, {});
  EXPECT_EQ(plain.console.find('\x1b'), std::string::npos);
  testing::RunOptions colour_on;
  colour_on.colour = true;
  auto coloured = run_in(dir, {}, colour_on);
  EXPECT_EQ(coloured.console.rfind("\x1b[92;40mQuillbox v1.1b\n", 0), 0u) << coloured.console;
  EXPECT_NE(coloured.console.find("\x1b[93;40m"), std::string::npos);
  EXPECT_EQ(coloured.console.substr(coloured.console.size() - 4), "\x1b[0m")
      << "the terminal is reset at exit";
}

TEST(RunChecks, AnEmptyLogGoesThroughAllFiveSteps) {
  testing::TempDir dir;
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

struct ThrowingKeyboard : std::streambuf {
  KeyboardThrows what;
  explicit ThrowingKeyboard(KeyboardThrows w) : what(w) {}
  int_type underflow() override {
    switch (what) {
      case KeyboardThrows::kReadError:
        throw std::ios_base::failure("read", std::error_code(EISDIR, std::system_category()));
      case KeyboardThrows::kNoMemory:
        throw std::bad_alloc();
      case KeyboardThrows::kSomethingElse:
        throw 42;
    }
    return traits_type::eof();
  }
};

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
    ThrowingKeyboard buffer(c.what);
    std::istream keyboard(&buffer);
    std::ostringstream console;
    RunEnv env;
    env.console = &console;
    env.keyboard = &keyboard;
    env.echo_answers = true;
    env.directory = dir.path;
    int status = -1;
    EXPECT_NO_THROW(status = run_quillbox({"CALLER1"}, env));
    EXPECT_EQ(status, c.status) << console.str();
    EXPECT_TRUE(console.str().ends_with("BBS? \n" + c.message)) << console.str();
    EXPECT_EQ(dir.names(), before);
  }
}

}  // namespace
}  // namespace quillbox
