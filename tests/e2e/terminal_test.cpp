// The built program on a terminal: colours and bells only there, NO_COLOR
// obeyed for the colours, the terminal's colours given back at the end, even
// when a signal ends the run; answers typed at the terminal shown in a
// transcript that goes elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/run_stop.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace quillbox {
namespace {

using testing::banner_text;
using testing::PtyOptions;
using testing::run_on_pty;
using testing::TempDir;
using testing::without_sgr;

// These tests run the program on a pseudo-terminal and compare the exact bytes it sends, colours
// and bells included. Expected text is built with plain line ends and passed through on_terminal
// when the output is the terminal; output sent to a pipe is compared without that step. The last
// test drives a run that is still going, so it starts and finishes the child separately and sends
// a signal in between.
const std::string kUsage =
    "\aYou must specify the name of the callers log on the command line!\n"
    "For example: QUILLBOX CALLER1\n\a";

// A terminal by default sends a carriage return before each newline, so "a\nb" arrives as
// "a\r\nb". Expected text needs the same change before it can be compared.
std::string on_terminal(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Collects the colour sequences in order, repeats included. Each is cut from its escape through
// the next 'm': with the escape at 0 and the 'm' at 7, the length is 7 + 1 - 0 = 8.
std::vector<std::string> sgr_sequences(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t i = text.find('\x1b'); i != std::string::npos; i = text.find('\x1b', i + 1)) {
    found.push_back(text.substr(i, text.find('m', i) + 1 - i));
  }
  return found;
}

// NO_COLOR set but empty asks for nothing: by its convention only a value
// that is not empty turns colours off.
TEST(Terminal, ColoursOnATerminalAndTheResetLast) {
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{}, std::vector<std::string>{"NO_COLOR="}}) {
    const std::string what = environment.empty() ? "NO_COLOR unset" : "NO_COLOR empty";
    TempDir dir;
    PtyOptions options;
    options.environment = environment;
    auto result = run_on_pty(dir, {}, options);
    ASSERT_TRUE(result.exited) << what << ": " << result.output;
    EXPECT_EQ(result.status, kExitUsage) << what;
    EXPECT_EQ(without_sgr(result.output), on_terminal(banner_text() + kUsage)) << what;
    EXPECT_EQ(sgr_sequences(result.output),
              (std::vector<std::string>{"\x1b[92;40m", "\x1b[93;40m", "\x1b[93;40m", "\x1b[97;40m",
                                        "\x1b[0m"}))
        << what;
    EXPECT_EQ(result.output.substr(0, 8), "\x1b[92;40m") << what << ": green before the first word";
    EXPECT_TRUE(result.output.ends_with("\a\x1b[0m"))
        << what << ": the reset is the last thing written";
  }
}

TEST(Terminal, PlainTextWithNoColorOrAPipe) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    bool output_to_pipe;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"NO_COLOR=1", {"NO_COLOR=1"}, false, on_terminal(banner_text() + kUsage)},
      {"standard output on a pipe, input on the terminal",
       {},
       true,
       banner_text() + "You must specify the name of the callers log on the command line!\n"
                       "For example: QUILLBOX CALLER1\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PtyOptions options;
    options.environment = c.environment;
    options.output_to_pipe = c.output_to_pipe;
    auto result = run_on_pty(dir, {}, options);
    ASSERT_TRUE(result.exited) << c.what;
    EXPECT_EQ(result.status, kExitUsage) << c.what;
    EXPECT_EQ(result.output, c.expected) << c.what << ": plain text, and BEL only on the terminal";
  }
}

TEST(Terminal, AnswersTypedAtTheTerminalAreInATranscriptThatGoesElsewhere) {
  TempDir dir;
  dir.write("CALLER1", testing::crlf({"GAMES (4) CONFERENCE JOINED"}));
  dir.write("CNAMES", testing::cnames_file({"", "SALES", "TECH", "CHAT", "GAMES"}));
  const std::string answers = "Harbor Light\n\n";
  // The transcript of the same run with the answers piped in, in a copy.
  TempDir piped;
  piped.write("CALLER1", dir.read("CALLER1"));
  piped.write("CNAMES", dir.read("CNAMES"));
  auto expected = testing::run_binary(piped, {"CALLER1"}, answers);
  ASSERT_EQ(expected.status, 0) << expected.console;
  ASSERT_NE(expected.console.find("BBS? Harbor Light\n     Enter Drive"), std::string::npos)
      << expected.console;

  PtyOptions options;
  options.output_to_pipe = true;
  options.keyboard = answers;
  auto result = run_on_pty(dir, {"CALLER1"}, options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  // The first run names the directory it creates QUILLBOX.DAT in.
  std::string console = expected.console;
  const std::size_t at = console.find(piped.path);
  ASSERT_NE(at, std::string::npos) << console;
  console.replace(at, piped.path.size(), dir.path);
  EXPECT_EQ(result.output, console);
}

TEST(Terminal, ASignalGivesTheColoursBackBeforeTheProgramEnds) {
  TempDir dir;
  // A callers log that is a named pipe keeps step 1 waiting for its data.
  ASSERT_EQ(::mkfifo(dir.file("CALLER1").c_str(), 0600), 0);
  auto run = testing::start_on_pty(dir, {"CALLER1"});
  ASSERT_GT(run.pid, 0);
  // Opening the write end succeeds once the program has opened the log.
  int writer = -1;
  // A non-blocking open for writing fails while a named pipe has no reader, so success shows that
  // the program has reached its log. The wait is bounded at about 1000 x 10 ms, or ten seconds.
  for (int tries = 0; tries < 1000 && writer < 0; ++tries) {
    writer = ::open(dir.file("CALLER1").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(writer, 0) << "the program never opened its callers log";
  ASSERT_EQ(::kill(run.pid, SIGINT), 0);
  // The write end stays open until the program has ended; closing it sooner would give the reader
  // an end of file, and the run could go on without the signal.
  auto result = testing::finish_on_pty(run);
  ::close(writer);
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.signalled) << "it still ends by the signal";
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_TRUE(result.output.ends_with("\x1b[0m")) << result.output;
}

}  // namespace
}  // namespace quillbox
