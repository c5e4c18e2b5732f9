// The fast scan against the plain scanner: over generated logs, byte soups
// full of the bytes the line rules treat specially, long lines and Ctrl-Z,
// with tiny blocks and many stretches so that block and stretch boundaries
// fall everywhere, the tallies (and a run's stop) must be the same.
#include "scan/fast_scan.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/run_stop.h"
#include "platform/line_ends.h"
#include "platform/os.h"
#include "platform/read_file.h"
#include "platform/text_reader.h"
#include "scan/scan_file.h"
#include "scan/scanner.h"
#include "support/harness.h"

namespace quillbox {
namespace {

struct Outcome {
  std::vector<ConferenceTally> entries;
  int status = 0;   // the RunStop status, 0 when the scan ended normally
  LineEndsMet met;  // what the fast scan met of the line ends
};

// The same stop, and when the scan ended normally the same entries (what a
// scan that stops the run leaves in the tallies is never used).
bool same(const Outcome& a, const Outcome& b) {
  if (a.status != b.status) return false;
  if (a.status != 0) return true;
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const ConferenceTally& x = a.entries[i];
    const ConferenceTally& y = b.entries[i];
    if (x.name != y.name || x.joins != y.joins || x.messages != y.messages) return false;
  }
  return true;
}

std::string shown(const Outcome& o) {
  std::string s = "status " + std::to_string(o.status) + ":";
  std::size_t n = 0;
  for (const ConferenceTally& e : o.entries) {
    if (++n > 12) {
      s += " ...";
      break;
    }
    s += " [" + e.name + "] " + std::to_string(e.joins) + "/" + std::to_string(e.messages);
  }
  return s;
}

// Runs `scan` on fresh tallies: the entries it left, and the status of the
// stop it threw (0 for none).
template <typename Scan>
Outcome outcome_of(Scan scan) {
  Outcome o;
  LogTallies tallies;
  try {
    scan(tallies);
  } catch (const RunStop& stop) {
    o.status = stop.status;
  }
  o.entries = tallies.entries;
  return o;
}

Outcome reference(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "LOG");
  return outcome_of([&](LogTallies& tallies) { scan_reader(reader, tallies); });
}

Outcome fast_from_file(const testing::TempDir& dir, const FastScanOptions& options) {
  LineEndsMet met;
  Outcome o = outcome_of([&](LogTallies& tallies) {
    met = scan_callers_log(dir.file("CALLER1"), "CALLER1", tallies, options);
  });
  o.met = met;
  return o;
}

Outcome fast_from_source(const ScanSource& source, const FastScanOptions& options) {
  LineEndsMet met;
  Outcome o =
      outcome_of([&](LogTallies& tallies) { met = fast_scan(source, options, "LOG", tallies); });
  o.met = met;
  return o;
}

// What the fast scan met of the bytes [begin, end) of the file open as
// `fd` must tell what the separate line-end check finds there.
void expect_line_ends_as_checked(int fd, std::uint64_t begin, std::uint64_t end,
                                 const Outcome& got) {
  if (got.status != 0) return;  // a stopped scan tells nothing
  LogLineEnds want;
  ASSERT_TRUE(log_line_ends(fd, "LOG", begin, end, 3, want).ok());
  LogLineEnds met;
  ASSERT_TRUE(log_line_ends_met(fd, "LOG", begin, end, got.met, met).ok());
  EXPECT_EQ(met.stray_lf, want.stray_lf);
  EXPECT_EQ(met.lf_offset, want.lf_offset);
  EXPECT_EQ(met.lf_line, want.lf_line);
  EXPECT_EQ(met.ctrl_z, want.ctrl_z);
  EXPECT_EQ(met.text_end, want.text_end);
}

Outcome fast_from_memory(const std::string& bytes, const FastScanOptions& options) {
  ScanSource source;
  source.memory = bytes.data();
  source.memory_size = static_cast<std::int64_t>(bytes.size());
  return fast_from_source(source, options);
}

FastScanOptions opts(unsigned threads, std::size_t block, EventKernel kernel = EventKernel::kBest,
                     std::size_t exact_stretch = 1) {
  FastScanOptions o;
  o.threads = threads;
  o.block_size = block;
  o.min_stretch = 1;
  o.kernel = kernel;
  o.exact_stretch = exact_stretch;
  return o;
}

// Block sizes and thread counts that put boundaries inside lines, inside
// CR LF pairs and inside the two texts; the text reader hands back to the
// fast path as soon as it may, or after its usual stretch.
const std::vector<FastScanOptions>& option_grid() {
  static const std::vector<FastScanOptions> grid = {
      opts(1, 1 << 18, EventKernel::kBest, 1 << 16),
      opts(1, 1),
      opts(1, 7, EventKernel::kPortable),
      opts(2, 13),
      opts(3, 64, EventKernel::kPortable, 1 << 16),
      opts(7, 100),
      opts(16, 4096, EventKernel::kBest, 1 << 16),
  };
  return grid;
}

// Every option set must give the reference's outcome, through a real file,
// and meet the line ends that the separate check finds.
void expect_same_everywhere(const std::string& bytes, const std::string& what) {
  Outcome want = reference(bytes);
  testing::TempDir dir;
  dir.write("CALLER1", bytes);
  ReadFile log;
  ASSERT_TRUE(open_read_file(log, dir.file("CALLER1")).ok());
  const int fd = log.fd;
  for (const FastScanOptions& o : option_grid()) {
    // One-byte reads of a long input only take long: a line carried over is
    // moved once per read.
    if (o.block_size == 1 && bytes.size() > 20000) continue;
    Outcome got = fast_from_file(dir, o);
    ASSERT_TRUE(same(got, want)) << what << "\nthreads " << o.threads << ", block " << o.block_size
                                 << "\nwant " << shown(want) << "\ngot  " << shown(got);
    SCOPED_TRACE(what + ", threads " + std::to_string(o.threads) + ", block " +
                 std::to_string(o.block_size));
    expect_line_ends_as_checked(fd, 0, bytes.size(), got);
  }
}

// A log built from the pieces that matter, in random order: the two texts
// in any letter case, the cut delimiters, names, blanks, and now and then
// the bytes the line rules treat specially.
std::string soup(std::mt19937& rng, std::size_t pieces, bool specials) {
  static const std::vector<std::string> plain = {"Games (7) Conference Joined",
                                                 "conference joined",
                                                 "CONFERENCE JOINED",
                                                 "Conference  Joined",
                                                 "Message Left: ",
                                                 "message left",
                                                 "MESSAGE LEFT VIA QMAIL",
                                                 "Message Left via QMAIL (",
                                                 "via qmail",
                                                 "(",
                                                 ")",
                                                 "#",
                                                 ":",
                                                 " ",
                                                 "  ",
                                                 "GAMES",
                                                 "Chatter",
                                                 " #12",
                                                 "(3) Art ",
                                                 "E J",
                                                 "E L",
                                                 "e l",
                                                 "TIME LEFT",
                                                 "\t",
                                                 "\xe9",
                                                 "x",
                                                 "12:30 ",
                                                 "CONFERENCE JOINE",
                                                 "ESSAGE LEFT",
                                                 "CELL",
                                                 "GExLEFT",
                                                 "conferenc-joined",
                                                 "\r\n",
                                                 "\r\n",
                                                 "\r\n",
                                                 "\r\n",
                                                 "\r"};
  static const std::vector<std::string> odd = {std::string(1, '\0'),
                                               "\n",
                                               "\n\r",
                                               "\r\n\r",
                                               std::string("\r\0\0\n", 4),
                                               std::string("\r\0\n", 3),
                                               std::string("CONFER\0ENCE JOINED", 18),
                                               std::string("MESSAGE\0 LEFT", 13),
                                               std::string("MESSAGE LEFT\0", 13),
                                               "\n\r\n",
                                               "\r\r\n\n",
                                               std::string("\n\0\r", 3)};
  std::string out;
  for (std::size_t k = 0; k < pieces; ++k) {
    if (specials && rng() % 9 == 0) {
      out += odd[rng() % odd.size()];
    } else {
      out += plain[rng() % plain.size()];
    }
  }
  return out;
}

// Session-like lines, as a BBS writes them, with a chosen number of
// conferences.
std::string session_log(std::mt19937& rng, std::size_t lines, unsigned conferences) {
  static const char* const words[] = {"Games", "Chatter", "Main Board", "Pascal", "Ham Radio"};
  std::string out;
  for (std::size_t k = 0; k < lines; ++k) {
    unsigned c = static_cast<unsigned>(rng() % conferences);
    std::string name = std::string(words[c % 5]) + " (" + std::to_string(c + 1) + ")";
    switch (rng() % 7) {
      case 0:
        out += name + " Conference Joined";
        break;
      case 1:
        out += "Message Left: " + name + " to ALL";
        break;
      case 2:
        out += "Message Left via QMAIL (" + std::to_string(c + 1) + ") " + words[c % 5] + " #" +
               std::to_string(k);
        break;
      case 3:
        out += "Message Left: " + std::string(words[c % 5]) + " #" + std::to_string(k);
        break;
      case 4:
        out += "Downloaded: FILE.ZIP";
        break;
      case 5:
        out += "   " + name + " conference joined   ";
        break;
      default:
        out += "(12:30) John Smith Logoff";
        break;
    }
    out += "\r\n";
  }
  return out;
}

TEST(FastScan, GeneratedLogs) {
  std::mt19937 rng(1992);
  for (unsigned conferences : {1u, 40u, 3000u}) {
    expect_same_everywhere(session_log(rng, 4000, conferences),
                           "session log, " + std::to_string(conferences) + " conferences");
  }
}

TEST(FastScan, ByteSoups) {
  std::mt19937 rng(26);
  for (int round = 0; round < 60; ++round) {
    std::string bytes = soup(rng, 40 + rng() % 600, round % 3 != 0);
    expect_same_everywhere(bytes, "soup round " + std::to_string(round));
  }
}

// A stretch of a file, cut into pieces for several threads, counts as the
// same bytes copied out into a file of their own: pieces end at the
// stretch's end, wherever its line ends stand.
TEST(FastScan, AStretchOfAFileCountsAsItsBytesAlone) {
  std::mt19937 rng(1993);
  const std::string log = session_log(rng, 600, 40) + soup(rng, 300, true);
  testing::TempDir dir;
  dir.write("CALLER1", log);
  const int fd = os_open_read(dir.file("CALLER1"));
  ASSERT_GE(fd, 0);
  const std::size_t n = log.size();
  for (const auto& [begin, end] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, n}, {0, n / 2}, {n / 3, n}, {n / 3, n / 3 + 997}, {17, 18}, {n / 2, n / 2}}) {
    const Outcome want = reference(log.substr(begin, end - begin));
    for (const FastScanOptions& o : option_grid()) {
      if (o.block_size == 1) continue;  // slow, and the other sizes cut as finely
      ScanSource source;
      source.fd = fd;
      source.seekable = true;
      source.begin = static_cast<std::int64_t>(begin);
      source.end = static_cast<std::int64_t>(end);
      const Outcome got = fast_from_source(source, o);
      ASSERT_TRUE(same(got, want))
          << "[" << begin << ", " << end << "), threads " << o.threads << ", block " << o.block_size
          << "\nwant " << shown(want) << "\ngot  " << shown(got);
      SCOPED_TRACE("[" + std::to_string(begin) + ", " + std::to_string(end) + "), threads " +
                   std::to_string(o.threads) + ", block " + std::to_string(o.block_size));
      expect_line_ends_as_checked(fd, begin, end, got);
    }
  }
  os_close(fd);
}

// A long stretch with no line end leaves the pieces that fall inside it
// without a split point of their own: the piece before runs on through
// them, and the counts are those of the whole log.
TEST(FastScan, PiecesInsideAStretchWithoutLineEnds) {
  std::mt19937 rng(28);
  for (char filler : {'\0', 'A', '\n'}) {
    const std::string log = session_log(rng, 40, 5) + std::string(70000, filler) +
                            "x\r\n (7) CONFERENCE JOINED\r\n" + std::string(9000, filler) +
                            session_log(rng, 40, 5);
    expect_same_everywhere(log, "a stretch of byte " + std::to_string(filler));
  }
}

// A line far longer than kMaxLineLength, full of bytes that look like the
// middle of a text, read in pieces as the line rules cut it.
TEST(FastScan, ALongLineFullOfNearMisses) {
  std::string line;
  while (line.size() < 100000) line += "CELL E L message left: ROOM #1 ";
  const std::string log = "(1) Conference Joined\r\n" + line + "\r\n(2) Conference Joined\r\n";
  expect_same_everywhere(log, "a long line of near misses");
}

// Where a piece may start: only after a CR that ends a line, and only one
// whose CR stands within the bytes asked about.
TEST(FastScan, SplitPointsStayWithinTheirSpan) {
  const std::string bytes = std::string("AB\rC\n\rD\0\rE") + std::string(20000, 'F') + "\rG";
  ScanSource source;
  source.memory = bytes.data();
  source.memory_size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t far_cr = static_cast<std::int64_t>(bytes.size()) - 2;
  struct Case {
    std::int64_t from, before, at;
  };
  for (const Case& c : std::vector<Case>{{1, -1, 3},
                                         {2, 3, 3},
                                         {3, 5, -1},
                                         {2, 4, 3},
                                         {3, -1, far_cr + 1},  // CRs after LF or NUL end no line
                                         {4, far_cr, -1},
                                         {4, far_cr + 1, far_cr + 1},
                                         {far_cr + 1, -1, -1}}) {
    const SplitPoint point = log_split_in(source, c.from, c.before);
    EXPECT_TRUE(point.status.ok());
    EXPECT_EQ(point.at, c.at) << "[" << c.from << ", " << c.before << ")";
  }
}

TEST(FastScan, RandomBytesFromASmallAlphabet) {
  // Few distinct bytes, so that CR, LF, NUL, E, blank, J and L meet often.
  const std::string alphabet = std::string("\r\n\0 EeJjLl)(#:A", 15);
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    std::size_t size = 1 + rng() % 3000;
    for (std::size_t k = 0; k < size; ++k) {
      bytes.push_back(rng() % 20 == 0 ? std::string("MESSAGE LEFT: A #1\r\n")[rng() % 20]
                                      : alphabet[rng() % alphabet.size()]);
      if (rng() % 50 == 0) bytes += rng() % 2 ? "A (1) CONFERENCE JOINED" : "Message left: B #2";
    }
    expect_same_everywhere(bytes, "random round " + std::to_string(round));
  }
}

TEST(FastScan, CtrlZEndsTheLogWhereverItStands) {
  std::mt19937 rng(3);
  std::string log = session_log(rng, 3000, 40);
  for (std::size_t at : {std::size_t{0}, std::size_t{5}, log.size() / 3, log.size() / 2 + 1,
                         log.size() - 3, log.size()}) {
    std::string bytes = log;
    bytes.insert(at, 1, '\x1a');
    expect_same_everywhere(bytes, "Ctrl-Z at " + std::to_string(at));
  }
  // Within a line that would count, and as the log's last byte.
  expect_same_everywhere(
      "A (1) CONFERENCE JOINED\r\nB (2) CONFER\x1a"
      "ENCE JOINED\r\n",
      "inside");
  expect_same_everywhere(log + "\x1a", "DOS end mark");
}

TEST(FastScan, LongLinesAreReadInPieces) {
  const std::string join = "A (1) CONFERENCE JOINED";
  std::vector<std::string> cases;
  for (std::size_t pad :
       {kMaxLineLength - join.size(), kMaxLineLength - join.size() + 1, kMaxLineLength - 5,
        kMaxLineLength, kMaxLineLength + 1, 2 * kMaxLineLength - 10}) {
    // The text before, across and after a piece boundary.
    cases.push_back(std::string(pad, 'x') + join + "\r\n" + join + "\r\n");
    cases.push_back(join + std::string(pad, ' ') + "\r\nMESSAGE LEFT: B #1\r\n");
    // NULs do not count towards the length; a lone LF carries the line on.
    std::string with_nul(pad, 'y');
    with_nul[pad / 2] = '\0';
    cases.push_back(with_nul + join + "\r\n");
    cases.push_back(std::string(pad, 'z') + "\n\r" + join + "\r\n");
  }
  cases.push_back(std::string(3 * kMaxLineLength + 7, 'q') + "MESSAGE LEFT: C #4");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    expect_same_everywhere(cases[k], "long line case " + std::to_string(k));
  }
}

TEST(FastScan, LineEndsThatAreNotLineEnds) {
  const std::vector<std::string> cases = {
      "A (1) CONFERENCE JOINED\nB (2) CONFERENCE JOINED\n",   // LF alone: one line
      "X\n\rA (1) CONFERENCE JOINED\r\n",                     // CR after a lone LF goes on
      std::string("X\n\0\rA (1) CONFERENCE JOINED\r\n", 28),  // ... even with a NUL between
      std::string("A (1) CONFERENCE JOINED\r\0\nB (2) CONFERENCE JOINED", 50),
      "A (1) CONFERENCE JOINED\r\n\nMESSAGE LEFT: B #1\r\n",  // LF after the line end's LF
      "A (1) CONFERENCE JOINED\r\r\n\r\nMESSAGE LEFT: B #1",
      std::string("MESSAGE LEFT: N\0UL #1\r\nconf\0erence joined (2)\r\n", 46),
      "\nA (1) CONFERENCE JOINED\r",
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Repeated so that stretch boundaries fall among them.
    std::string bytes;
    for (int r = 0; r < 40; ++r) bytes += cases[k] + "\r\nC (3) conference joined\r\n";
    expect_same_everywhere(cases[k], "case " + std::to_string(k));
    expect_same_everywhere(bytes, "repeated case " + std::to_string(k));
  }
}

TEST(FastScan, LinesAtTheQuickPathsEdges) {
  // The quick path takes lines of under 64 bytes and names of up to 32;
  // lines and names either side of those sizes, every form of the
  // message rule, and lines holding both texts or a Q before "VIA QMAIL".
  auto name_of = [](std::size_t size) { return std::string(size - 4, 'n') + " (1)"; };
  std::vector<std::string> lines;
  for (std::size_t size : {31u, 32u, 33u, 47u, 48u, 49u}) {
    lines.push_back(name_of(size) + " Conference Joined");
    lines.push_back("Message Left: " + name_of(size) + " to ALL");
    lines.push_back("Message Left via QMAIL (1) " + std::string(size - 4, 'q') + " #77");
    lines.push_back("Message Left: " + std::string(size, 'p') + " #9");
  }
  // Lines too long for the quick path whose CR follows the text at once:
  // the general path looks for the line end from the text's end.
  for (std::size_t size : {60u, 64u, 65u, 70u, 130u}) {
    lines.push_back(name_of(size) + " Conference Joined");
    lines.push_back("x (2) " + std::string(size, 'y') + " Message Left");
    lines.push_back("Message Left: " + name_of(size) + " via QMAIL");
  }
  for (std::size_t pad = 0; pad < 40; ++pad) {
    lines.push_back(std::string(pad, ' ') + "Games (7) conference joined" +
                    std::string(40 - pad, 'x'));
    lines.push_back("MESSAGE LEFT: A (1) TO " + std::string(pad, 'B') + "  ");
  }
  const std::vector<std::string> odd = {
      "Message Left via QMAIL (7)  Games #1",     // the first word is empty
      "Message Left via QMAIL (7)X#3",            // no blank in the cut
      "Message Left via QMAIL #3 (7) Games",      // "#" before "("
      "Quiz message left via qmail (3) Quiz #4",  // a Q before the text
      "Message Left: Quilting (5) via qmail #2",
      "MESSAGE LEFT ) TO : ME",  // ":" after ")"
      "MESSAGE LEFT (4) X",      // no ":"
      "MESSAGE LEFT:#",
      "MESSAGE LEFT: #",
      "MESSAGE LEFT: A #",
      "CONFERENCE JOINED (1) MESSAGE LEFT: A #2",  // both texts: the join rule
      "MESSAGE LEFT: A (1) then CONFERENCE JOINED",
      "conference joined",  // a join without ")"
      "\tTabs (2) conference joined",
      "Caf\xe9 (3) conference joined",
      "Message Left: Chatter #3",
      "message left via qmail (7) games #15",
  };
  lines.insert(lines.end(), odd.begin(), odd.end());
  std::string log;
  std::string cr_log;  // the same lines ended by CR alone
  for (const std::string& line : lines) {
    expect_same_everywhere(line + "\r\n", "line [" + line + "]");
    log += line + "\r\n";
    cr_log += line + "\r";
  }
  expect_same_everywhere(log, "all the edge lines");
  expect_same_everywhere(cr_log, "all the edge lines, ended by CR alone");
}

// Sets (or, with nullptr, removes) an environment variable of this process.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value == nullptr ? "" : value);  // "" removes it there
#else
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
#endif
}

TEST(FastScan, ThreadsFromTheEnvironment) {
  struct Case {
    const char* value;
    unsigned threads;
  };
  for (Case c : {Case{"2", 2}, Case{"16", 16}, Case{"0", 0}, Case{"-1", 0}, Case{"x", 0},
                 Case{"3x", 0}, Case{"257", 0}, Case{"", 0}}) {
    set_variable("QUILLBOX_THREADS", c.value);
    EXPECT_EQ(scan_options_from_environment().threads, c.threads) << c.value;
  }
  set_variable("QUILLBOX_THREADS", nullptr);
  EXPECT_EQ(scan_options_from_environment().threads, 0u);
  EXPECT_GE(scan_threads(FastScanOptions{}), 1u);
  EXPECT_LE(scan_threads(FastScanOptions{}), kDefaultMaxThreads);
}

TEST(FastScan, TheTableLimitAppliesToTheWholeLog) {
  auto names = [](std::size_t count, const std::string& tag) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
      out += tag + std::to_string(i) + ") CONFERENCE JOINED\r\n";
    return out;
  };
  // Each half alone fits; together they pass the limit, so the scan must stop.
  std::string over = names(kMaxTallies / 2 + 1, "A(") + names(kMaxTallies / 2 + 1, "B(");
  std::string full = names(kMaxTallies / 2, "A(") + names(kMaxTallies / 2, "A(") +
                     names(kMaxTallies - kMaxTallies / 2, "B(");
  std::string ended = over;
  ended.insert(ended.size() / 2, "\x1a");
  for (const std::string* bytes : {&over, &full, &ended}) {
    Outcome want = reference(*bytes);
    for (unsigned threads : {1u, 2u, 5u}) {
      Outcome got = fast_from_memory(*bytes, opts(threads, 1 << 16));
      EXPECT_TRUE(same(got, want))
          << "threads " << threads << "\nwant " << shown(want) << "\ngot  " << shown(got);
    }
  }
  EXPECT_EQ(reference(over).status, kExitDataError);
  EXPECT_EQ(reference(full).status, 0);
  EXPECT_EQ(reference(full).entries.size(), kMaxTallies);
  EXPECT_EQ(reference(ended).status, 0);
}

#ifndef _WIN32  // POSIX only: see tests/windows/left_out.txt
TEST(FastScan, ReadsPipesFromStartToEnd) {
  // A log that cannot be read at offsets is read in one stretch.
  testing::TempDir dir;
  std::mt19937 rng(5);
  std::string log = session_log(rng, 500, 40);
  Outcome want = reference(log);
  std::string fifo = dir.file("CALLER1");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < log.size()) {
      ssize_t n = ::write(fd, log.data() + done, log.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  Outcome got = fast_from_file(dir, opts(4, 64));
  writer.join();
  EXPECT_TRUE(same(got, want)) << "want " << shown(want) << "\ngot  " << shown(got);
  EXPECT_FALSE(want.entries.empty());
}

#endif  // _WIN32

TEST(FastScan, UnreadableLogStopsTheRun) {
  testing::TempDir dir;
  LogTallies tallies;
  try {
    scan_callers_log(dir.path, "CALLER1", tallies, opts(2, 64));
    FAIL() << "a directory cannot be scanned";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitIoError);
  }
}

}  // namespace
}  // namespace quillbox
