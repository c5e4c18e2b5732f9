// Bad input of every kind, through whole runs: random bytes as the callers
// log, the store, CNAMES and the answers; a 64 MiB line; a log naming
// 100,000 conferences; counts at the 32-bit limit; answers holding NUL,
// Ctrl-Z or CR, or cut by the end of input. Each ends with its documented
// exit status and a message, never a crash, and a run that fails changes
// no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "platform/text_reader.h"
#include "scan/scanner.h"
#include "store/cnames.h"
#include "store/store_file.h"
#include "support/child_run.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::cnames_file;
using testing::crlf;
using testing::Files;
using testing::run_in;
using testing::RunOptions;
using testing::RunResult;
using testing::snapshot;
using testing::temp_files;
using testing::TempDir;

const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});
const char kCompleted[] = "Program Completed!\n";

// --- Random bytes -------------------------------------------------------------

// Pieces that the readers and the scanner give a meaning, and stray bytes.
std::string random_line(std::mt19937& rng) {
  static const char* const kPieces[] = {"CONFERENCE JOINED",
                                        "MESSAGE LEFT",
                                        "VIA QMAIL",
                                        "conference joined",
                                        "GAMES",
                                        " (4)",
                                        "(",
                                        ")",
                                        "#",
                                        ":",
                                        " ",
                                        "  ",
                                        "7",
                                        "-",
                                        ".5",
                                        "99999999999",
                                        "\n",
                                        "\n\r",
                                        "\t",
                                        "a"};
  std::string line;
  for (std::size_t n = rng() % 12; n > 0; --n) {
    switch (rng() % 10) {
      case 0:
        line.push_back(static_cast<char>(rng() % 256));
        break;
      case 1:
        line.push_back(static_cast<char>(rng() % 32));
        break;  // NUL, CR, Ctrl-Z among them
      default:
        line += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
        break;
    }
  }
  return line;
}

std::string random_text(std::mt19937& rng, std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += random_line(rng);
    text += rng() % 8 == 0 ? "\r" : "\r\n";
  }
  if (rng() % 4 == 0) text.pop_back();
  return text;
}

// A store of random triples, now and then a line short or over.
std::string random_store(std::mt19937& rng) {
  std::string text = random_text(rng, 2 + 3 * (rng() % 5));
  if (rng() % 4 == 0) text += random_text(rng, 1 + rng() % 2);
  return text;
}

// A CNAMES file of random records, now and then a line short or over.
std::string random_cnames(std::mt19937& rng) {
  std::vector<std::string> names;
  for (std::size_t n = 1 + rng() % 5; n > 0; --n) names.push_back(random_line(rng));
  std::string text = cnames_file(names);
  if (rng() % 4 == 0) text += random_text(rng, 1 + rng() % 40);
  return text;
}

// The store the parts compute for a run that completed.
std::string expected_store(const Files& before, const std::string& first_answer) {
  std::string bbs_name;
  std::string start_date;
  StoredTallies stored;
  TextReader reader;
  if (before.count("QUILLBOX.DAT") != 0) {
    open_reader_memory(reader, before.at("QUILLBOX.DAT"), "QUILLBOX.DAT");
    read_store(reader, bbs_name, start_date, stored);
  } else {
    bbs_name = first_answer;
    start_date = "MARCH 14, 1992";
    open_reader_memory(reader, before.at("CNAMES"), "CNAMES");
    read_cnames(reader, "CNAMES", stored);
  }
  LogTallies log;
  open_reader_memory(reader, before.at("LOG"), "LOG");
  scan_reader(reader, log);
  return store_content(bbs_name, start_date, log, stored);
}

enum class Random { kCallersLog, kStoreFile, kCnamesFile, kAnswersTyped };

struct RandomCase {
  const char* what;
  Random part;
  std::vector<int> statuses;  // the documented ones for this part
};

class RandomBytes : public ::testing::TestWithParam<RandomCase> {};
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.what; }

TEST_P(RandomBytes, DocumentedStatusAndNothingChangedOnFailure) {
  const RandomCase& c = GetParam();
  std::mt19937 rng(20240611u + static_cast<unsigned>(c.part));
  std::set<int> seen;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    RunOptions options;
    std::string first_answer = "My BBS";
    dir.write("LOG", c.part == Random::kCallersLog ? random_text(rng, rng() % 30) : kLog);
    switch (c.part) {
      case Random::kCallersLog:
        dir.write("QUILLBOX.DAT", kStore);
        break;
      case Random::kStoreFile:
        dir.write("QUILLBOX.DAT", random_store(rng));
        break;
      case Random::kCnamesFile:
        dir.write("CNAMES", random_cnames(rng));
        options.keyboard = "My BBS\n\n";
        break;
      case Random::kAnswersTyped: {
        dir.write("CNAMES", cnames_file({"Main", "Games"}));
        first_answer = random_line(rng);
        options.keyboard = first_answer + "\n" + (rng() % 2 ? "" : random_line(rng)) + "\n";
        if (rng() % 4 == 0) options.keyboard.resize(rng() % options.keyboard.size());
        first_answer = first_answer.substr(0, first_answer.find('\n'));
        if (!first_answer.empty() && first_answer.back() == '\r') first_answer.pop_back();
        break;
      }
    }
    const Files before = snapshot(dir);
    RunResult result = run_in(dir, {"LOG"}, options);
    seen.insert(result.status);
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), result.status), c.statuses.end())
        << result.status << "\n"
        << result.console;
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
    EXPECT_EQ(result.console.ends_with(kCompleted), result.status == 0) << result.console;
    if (result.status != 0) {
      EXPECT_EQ(snapshot(dir), before);
      continue;
    }
    EXPECT_EQ(dir.read("QUILLBOX.DAT"), expected_store(before, first_answer));
  }
  // The rounds reach more than one ending wherever more than one is documented.
  EXPECT_EQ(seen.size() > 1, c.statuses.size() > 1);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, RandomBytes,
    ::testing::Values(
        // A random log may hold an LF outside a CR LF pair: refused.
        RandomCase{"CallersLog", Random::kCallersLog, {kExitOk, kExitDataError}},
        RandomCase{"Store", Random::kStoreFile, {kExitOk, kExitDataError}},
        RandomCase{"Cnames", Random::kCnamesFile, {kExitOk, kExitDataError}},
        RandomCase{"Answers", Random::kAnswersTyped, {kExitOk, kExitDataError, kExitNoInput}}),
    [](const auto& p) { return std::string(p.param.what); });

// --- A 64 MiB line ---------------------------------------------------------------

constexpr std::size_t k64MiB = std::size_t{64} << 20;

// Writes `head`, `count` bytes `fill` and `tail` into `path` a MiB at a time,
// so that the test process itself never holds the big line (see below).
void write_big(const std::string& path, const std::string& head, char fill, std::size_t count,
               const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string chunk(std::size_t{1} << 20, fill);
  for (std::size_t left = count; left > 0;) {
    std::size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out << tail;
  ASSERT_TRUE(out.good()) << path;
}

bool same_bytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary);
  std::ifstream y(b, std::ios::binary);
  std::vector<char> bx(1 << 20);
  std::vector<char> by(1 << 20);
  for (;;) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount()) return false;
    if (!std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
    if (x.gcount() == 0) return true;
  }
}

// Half the line: a program that held the line whole would need more.
constexpr long kMemoryBoundKiB = 32 * 1024;

struct BinaryRun {
  int status = -1;
  long max_rss_kib = -1;
};

// Runs the built program in `dir` with standard input from `input` and its
// output thrown away, and takes the most memory it held from wait4(). A
// child forked from this test process would start with this process's pages
// counted, so the program is started, in the background, by a small shell;
// this process, a subreaper, adopts it when that shell ends and waits for it
// itself. The sanitizer's quarantine of freed memory is turned off so that
// the figure shows what the program holds.
//
// Under an emulator (the cross builds' tests run under qemu-user) the peak
// would be the emulator's own, and the emulator has no subreapers: the
// program is then run and waited for plainly, and its memory is not taken.
BinaryRun run_measured(const TempDir& dir, const std::vector<std::string>& arguments,
                       const std::string& input) {
  BinaryRun run;
  if (QUILLBOX_UNDER_EMULATOR) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = ::open(input.c_str(), O_RDONLY);
      const int out = ::open("/dev/null", O_WRONLY);
      if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
          ::chdir(dir.path.c_str()) != 0) {
        ::_exit(127);
      }
      testing::exec_quillbox(arguments);
    }
    bool exited = false, signalled = false;
    int status = -1, signal = 0;
    if (pid > 0) testing::wait_for_child(pid, exited, status, signalled, signal);
    run.status = exited ? status : -1;
    return run;
  }
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    ADD_FAILURE() << "prctl(PR_SET_CHILD_SUBREAPER): " << std::strerror(errno);
    return run;
  }
  std::string asan = "ASAN_OPTIONS=quarantine_size_mb=0";
  if (const char* more = std::getenv("ASAN_OPTIONS")) asan = asan + ":" + more;
  std::vector<std::string> args = {"sh", "-c", "\"$@\" <&4 4<&- 3>&- & echo $! >&3", "sh",
                                   QUILLBOX_BINARY};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pid_pipe[2];
  if (::pipe(pid_pipe) != 0) return run;
  pid_t shell = ::fork();
  if (shell == 0) {
    // Above the descriptors that are set, so that none is overwritten first.
    int in = ::fcntl(::open(input.c_str(), O_RDONLY), F_DUPFD, 10);
    int out = ::open("/dev/null", O_WRONLY);
    int pid_out = ::fcntl(pid_pipe[1], F_DUPFD, 10);
    if (in < 0 || out < 0 || pid_out < 0 || ::dup2(in, 4) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(pid_out, 3) < 0 || ::chdir(dir.path.c_str()) != 0 || ::putenv(asan.data()) != 0) {
      ::_exit(127);
    }
    ::execv("/bin/sh", argv.data());
    ::_exit(127);
  }
  ::close(pid_pipe[1]);
  std::string pid_text;
  char buffer[32];
  for (ssize_t n; (n = ::read(pid_pipe[0], buffer, sizeof buffer)) > 0;) pid_text.append(buffer, n);
  ::close(pid_pipe[0]);
  int wait_status = 0;
  if (shell < 0 || ::waitpid(shell, &wait_status, 0) != shell) return run;
  const pid_t program = static_cast<pid_t>(std::atol(pid_text.c_str()));
  if (program <= 0) {
    ADD_FAILURE() << "the shell did not start the program (/bin/sh is needed)";
    return run;
  }
  struct rusage usage {};
  if (::wait4(program, &wait_status, 0, &usage) != program) {
    ADD_FAILURE() << "wait4(" << program << "): " << std::strerror(errno);
    return run;
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.max_rss_kib = usage.ru_maxrss;
  return run;
}

// The memory bound, where memory can be measured (see run_measured()).
void expect_bounded_memory(const BinaryRun& run) {
  if (QUILLBOX_UNDER_EMULATOR) return;
  EXPECT_GT(run.max_rss_kib, 0);
  EXPECT_LT(run.max_rss_kib, kMemoryBoundKiB);
}

TEST(SixtyFourMiBLine, CallersLogIsReadInPiecesInBoundedMemory) {
  // A join at the start of the line, counted from its first piece; the rest
  // of the line counts nothing; the next line counts again.
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStore);
  write_big(dir.file("LOG"), "GAMES (4) CONFERENCE JOINED ", 'x', k64MiB,
            "\r\nGAMES (4) CONFERENCE JOINED\r\n");
  BinaryRun run = run_measured(dir, {"LOG"}, "/dev/null");
  EXPECT_EQ(run.status, 0);
  expect_bounded_memory(run);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 3", " 1"}));
}

TEST(SixtyFourMiBLine, StoreAndAnswerAreRefusedInBoundedMemory) {
  TempDir dir;
  dir.write("LOG", kLog);
  write_big(dir.file("QUILLBOX.DAT"), "BBS\r\nMARCH 7, 1992\r\n", 'N', k64MiB, "\r\n 1\r\n 1\r\n");
  TempDir kept;
  std::filesystem::copy_file(dir.file("QUILLBOX.DAT"), kept.file("QUILLBOX.DAT"));

  // A first run whose BBS name is 64 MiB long.
  TempDir first;
  first.write("LOG", kLog);
  first.write("CNAMES", cnames_file({"Main", "Games"}));
  write_big(kept.file("answers"), "", 'B', k64MiB, "\n\n");
  const Files before = snapshot(first);

  BinaryRun stored = run_measured(dir, {"LOG"}, "/dev/null");
  EXPECT_EQ(stored.status, kExitDataError);
  expect_bounded_memory(stored);
  EXPECT_TRUE(same_bytes(dir.file("QUILLBOX.DAT"), kept.file("QUILLBOX.DAT")));
  EXPECT_EQ(temp_files(dir), std::vector<std::string>{});

  BinaryRun asked = run_measured(first, {"LOG"}, kept.file("answers"));
  EXPECT_EQ(asked.status, kExitDataError);
  expect_bounded_memory(asked);
  EXPECT_EQ(snapshot(first), before);
}

// --- Too many conferences -----------------------------------------------------------

TEST(TooManyConferences, ALogOf100000NamesStopsAndChangesNothing) {
  TempDir dir;
  std::string log;
  for (int i = 0; i < 100000; ++i) log += "C" + std::to_string(i) + " (1) CONFERENCE JOINED\r\n";
  dir.write("LOG", log);
  dir.write("QUILLBOX.DAT", kStore);
  const Files before = snapshot(dir);
  RunResult result = run_in(dir, {"LOG"});
  EXPECT_EQ(result.status, kExitDataError);
  EXPECT_TRUE(
      result.console.ends_with("Too many conferences: the callers log names more than 32767 "
                               "conferences.\nQUILLBOX.DAT was not changed: this callers log may "
                               "be run again.\n"))
      << result.console.substr(result.console.size() > 300 ? result.console.size() - 300 : 0);
  EXPECT_EQ(snapshot(dir), before);
}

// --- Counts at the 32-bit limit -------------------------------------------------------

struct LimitCase {
  const char* what;
  std::string joins;  // the store's count lines for GAMES (4)
  std::string messages;
  int log_joins;  // what the log adds
  int log_messages;
  std::string new_joins;
  std::string new_messages;
};

class CountsAtTheLimit : public ::testing::TestWithParam<LimitCase> {};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

TEST_P(CountsAtTheLimit, StayWithinTheLimitAndReadBack) {
  const LimitCase& c = GetParam();
  TempDir dir;
  dir.write("QUILLBOX.DAT", crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", c.joins, c.messages}));
  std::vector<std::string> log;
  for (int i = 0; i < c.log_joins; ++i) log.push_back("GAMES (4) CONFERENCE JOINED");
  for (int i = 0; i < c.log_messages; ++i) log.push_back("MESSAGE LEFT: GAMES (4) TO ALL");
  dir.write("LOG", crlf(log));
  RunResult result = run_in(dir, {"LOG"});
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"),
            crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", c.new_joins, c.new_messages}));
  // The report shows the counts as the store holds them.
  const std::string txt = dir.read("QUILLBOX.TXT");
  EXPECT_NE(txt.find(c.new_joins.substr(1)), std::string::npos) << txt;
  // And the next run reads them back as they are.
  dir.write("LOG", "");
  ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"),
            crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", c.new_joins, c.new_messages}));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CountsAtTheLimit,
    ::testing::Values(LimitCase{"AtTheLimitPlusTheLog", " 2147483647", " 2147483647", 3, 1,
                                " 2147483647", " 2147483647"},
                      LimitCase{"OneBelowPlusTwo", " 2147483646", " 2147483645", 2, 2,
                                " 2147483647", " 2147483647"},
                      LimitCase{"HandEditedBeyondTheLimit", " 99999999999", " 99999999999", 0, 0,
                                " 2147483647", " 2147483647"},
                      LimitCase{"HandEditedBelowTheLowerLimit", "-99999999999", "-2147483649", 2, 0,
                                "-2147483646", "-2147483648"}),
    [](const auto& p) { return std::string(p.param.what); });

// --- Answers ---------------------------------------------------------------------

struct AnswerCase {
  const char* what;
  std::string keyboard;
  int status;
  std::string said;  // the console's last lines
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

TEST_P(Answers, ControlCharactersAndEndOfInput) {
  const AnswerCase& c = GetParam();
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("CNAMES", cnames_file({"Main", "Games"}));
  const Files before = snapshot(dir);
  RunOptions options;
  options.keyboard = c.keyboard;
  RunResult result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, c.status);
  EXPECT_TRUE(result.console.ends_with(c.said)) << result.console;
  EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
  if (c.status != 0) {
    EXPECT_EQ(snapshot(dir), before);
  }
}

const std::string kCannotHold =
    "The answer cannot be used: it holds a NUL, Ctrl-Z or CR character, which QUILLBOX.DAT "
    "cannot hold.\nQUILLBOX.DAT was not changed: this callers log may be run again.\n";
const std::string kNoAnswer =
    "End of input: no answer came for the question above.\nQUILLBOX.DAT was not changed: this "
    "callers log may be run again.\n";

INSTANTIATE_TEST_SUITE_P(
    Keyboard, Answers,
    ::testing::Values(
        AnswerCase{"NulInTheBbsName", std::string("My\0BBS\n\n", 8), kExitDataError, kCannotHold},
        AnswerCase{"CrInsideTheDirectory", "My BBS\n.\r.\n", kExitDataError, kCannotHold},
        AnswerCase{"NulInTheDirectory", std::string("My BBS\n\0\n", 9), kExitDataError,
                   kCannotHold},
        AnswerCase{"CtrlZAsTheDirectory", "My BBS\n\x1a\n", kExitDataError, kCannotHold},
        AnswerCase{"TwoCrsAtTheEnd", "My BBS\r\r\n\n", kExitDataError, kCannotHold},
        AnswerCase{"EndOfInputAfterAFirstAnswerWithoutLineEnd", "My BBS", kExitNoInput, kNoAnswer},
        AnswerCase{"LastAnswerWithoutItsLineEnd", "My BBS\n.", kExitOk, kCompleted},
        AnswerCase{"CrLineEndsAreDropped", "My BBS\r\n\r\n", kExitOk, kCompleted}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace quillbox
