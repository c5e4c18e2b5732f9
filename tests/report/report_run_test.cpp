// The report through whole runs: the console transcript, QUILLBOX.TXT and
// QUILLBOX.ANS as a run leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "platform/fault_plan.h"
#include "platform/file_writer.h"
#include "support/harness.h"
#include "support/report_check.h"

namespace quillbox {
namespace {

using testing::banner_text;
using testing::cnames_file;
using testing::crlf;
using testing::reports_agree;
using testing::run_in;
using testing::RunOptions;
using testing::split_crlf_lines;
using testing::TempDir;

// Widths in the expected text are spelled as counts of blanks, so a field such as "SOLO (1)" +
// B(19) can be checked by adding: 8 + 19 = 27.
std::string B(std::size_t n) { return std::string(n, ' '); }

// The column table is 44 characters wide (27 for names, 11 for messages, 6 for joins), and 18
// blanks centre it on an 80-column line. Rows and column headings share this indent whatever their
// content; the title and period lines get their own.
const std::string kIndent = B(18);

// Lines 4 to 8, the same in every report.
const std::vector<std::string> kTxtHead = {
    "",
    "",
    kIndent + B(27) + "@X0ENUMBER OF  @X0ATIMES",
    kIndent + "@X0BCONFERENCE NAME (NUMBER)   @X0EMSGS LEFT  @X0AJOINED",
    kIndent + "@X09-------------------------  ---------  ------",
};
// Must stay in step with kTxtHead: the same visible text, with @X0E written as 33m, @X0A as 32m,
// @X0B as 36m and @X09 as 34m. A heading changed in one list only makes the two reports disagree.
const std::vector<std::string> kAnsHead = {
    "",
    "",
    kIndent + B(27) + "\x1b[33mNUMBER OF  \x1b[32mTIMES",
    kIndent + "\x1b[36mCONFERENCE NAME (NUMBER)   \x1b[33mMSGS LEFT  \x1b[32mJOINED",
    kIndent + "\x1b[34m-------------------------  ---------  ------",
};

// A report row as shown: the name field (the name padded to 27), the
// messages field (the count padded to 11) and the joins, each behind its
// colour in either notation.
struct Row {
  // Already padded by whoever builds the Row, since the line builders add no blanks. A name longer
  // than 27 stays whole and pushes the later fields to the right.
  std::string name;
  std::string messages;
  // Last on the line, so it carries no padding and the row ends without trailing blanks.
  std::string joins;
};

// Both report files from their title and period lines (as in QUILLBOX.TXT,
// behind "@X09") and their rows.
std::vector<std::string> txt_lines(const std::string& title, const std::string& period,
                                   const std::vector<Row>& rows) {
  std::vector<std::string> lines = {"", "@X09" + title, "@X09" + period};
  lines.insert(lines.end(), kTxtHead.begin(), kTxtHead.end());
  for (const Row& row : rows) {
    lines.push_back(kIndent + "@X0B" + row.name + "@X0E" + row.messages + "@X0A" + row.joins);
  }
  lines.push_back("");
  return lines;
}
std::vector<std::string> ans_lines(const std::string& title, const std::string& period,
                                   const std::vector<Row>& rows) {
  // The title turns bold on with ";1". The period's code sets only a colour, so bold stays on
  // through the headings and rows until the reset on the last line.
  std::vector<std::string> lines = {"", "\x1b[34;1m" + title, "\x1b[34m" + period};
  lines.insert(lines.end(), kAnsHead.begin(), kAnsHead.end());
  for (const Row& row : rows) {
    lines.push_back(kIndent + "\x1b[36m" + row.name + "\x1b[33m" + row.messages + "\x1b[32m" +
                    row.joins);
  }
  // The reset stands where the TXT report has its empty last line, so both files have the same
  // number of lines.
  lines.push_back("\x1b[0m");
  return lines;
}

const std::string kStepsOneAndTwo = banner_text() +
                                    "  1. Scanning (LOG) for conference activity.\n"
                                    "  2. Reading (QUILLBOX.DAT) for stored information.\n";
const std::string kStepThree = "  3. Writing Updated Information to (QUILLBOX.DAT).\n";
// Has no line end of its own, because what follows depends on the sort: a plain "\n" when it
// succeeds, or "\nError sorting conferences!\n\a\a\n" when it fails.
const std::string kStepFour = "  4. Writing output file (QUILLBOX.TXT) & (QUILLBOX.ANS).";
const std::string kStepFive =
    "  5. You should now delete (LOG) to prevent this information\n"
    "     from being re-calculated next time you run QUILLBOX!\n"
    "\n"
    "Program Completed!\n";

// Stands for the run's directory in a case's transcript.
const std::string kBbsDirectory = "<the BBS directory>";

// One whole run: the directory it starts from, what is typed, and everything it must leave behind.
// The rows are listed in the order the report shows them, not in store order.
struct TranscriptCase {
  const char* label;
  std::map<std::string, std::string> files;  // the BBS directory before the run
  // One line for each question the run asks; empty where an existing store leaves nothing to ask.
  std::string keyboard;
  std::string console;
  // Includes the leading blanks that centre it.
  std::string title;   // of both reports, behind its colour
  std::string period;  // likewise
  std::vector<Row> rows;
};

// The store holds joins before messages, while a Row holds messages before joins. In the first
// case PROGRAMMERS is stored with 12 joins and 30 messages; the log's one "Message left" line,
// matched despite its small letters, makes that 31 and 12. In the first run the empty third CNAMES
// entry still uses up number 2, so TIDE TABLES is 3.
std::vector<TranscriptCase> transcript_cases() {
  // 31 fixed characters and 12 of name make 43; half of the remaining 37 is 18.5, shown as 18
  // blanks.
  const std::string harbor = B(18) + "CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT";
  // 40 characters, so 20 blanks. The end date is written out here, so the runs must see March 14,
  // 1992 as today.
  const std::string since_january = B(20) + "JANUARY 5, 1992  THROUGH  MARCH 14, 1992";
  return {
      {"normal run: three conferences put in order, old reports replaced",
       {{"QUILLBOX.DAT", crlf({"Harbor Light", "JANUARY 5, 1992", "MAIN BOARD (0)", " 25", " 140",
                               "PROGRAMMERS (1)", " 12", " 30", "ASTRONOMY (2)", " 7", " 0"})},
        {"LOG", crlf({"Logon: a caller", "Message left: Programmers (1) to all", "Logoff"})},
        {"QUILLBOX.TXT", "old report\r\n"},
        {"QUILLBOX.ANS", "old report\r\n"}},
       "",
       kStepsOneAndTwo + kStepThree + kStepFour + "\n" + kStepFive,
       harbor,
       since_january,
       {{"ASTRONOMY (2)              ", "0          ", "7"},
        {"MAIN BOARD (0)             ", "140        ", "25"},
        {"PROGRAMMERS (1)            ", "31         ", "12"}}},
      {"first run: seeded from CNAMES, the period starts today",
       {{"CNAMES", cnames_file({"Main Board", "Starwatch", "", "Tide Tables"})},
        {"LOG", crlf({"Starwatch (1) Conference Joined", "Message Left: Tide Tables (3) to All",
                      "Main Board (0) Conference Joined"})}},
       "lantern cove\n\n",
       banner_text() + "  1. Scanning (LOG) for conference activity.\a\n" +
           "  2. File (QUILLBOX.DAT) not found, creating new one!\n\a" +
           "     It will be created in the directory (" + kBbsDirectory + ").\n" +
           "     What is the name of your BBS? lantern cove\n" +
           "     Enter Drive & Path Only for CNAMES file (Enter)=CurrentDir? \n" + kStepThree +
           kStepFour + "\n" + kStepFive,
       B(18) + "CONFERENCE ACTIVITY REPORT FOR LANTERN COVE",
       B(20) + "MARCH 14, 1992  THROUGH  MARCH 14, 1992",
       {{"MAIN BOARD (0)" + B(13), "0" + B(10), "1"},
        {"STARWATCH (1)" + B(14), "0" + B(10), "1"},
        {"TIDE TABLES (3)" + B(12), "1" + B(10), "0"}}},
      {"sort failure: a store without conferences",
       {{"QUILLBOX.DAT", crlf({"Harbor Light", "JANUARY 5, 1992"})}, {"LOG", ""}},
       "",
       kStepsOneAndTwo + kStepThree + kStepFour + "\nError sorting conferences!\n\a\a\n" +
           kStepFive,
       harbor,
       since_january,
       {}},
  };
}

TEST(ReportRun, TranscriptAndReportOfWholeRuns) {
  for (const TranscriptCase& c : transcript_cases()) {
    SCOPED_TRACE(c.label);
    // A new directory for each case, so that no store or report from one case changes the next.
    TempDir dir;
    for (const auto& [name, content] : c.files) dir.write(name, content);
    RunOptions options;
    options.keyboard = c.keyboard;
    auto result = run_in(dir, {"LOG"}, options);
    // Holds for the sort failure too: that error is only reported on the console, and the run
    // still completes.
    EXPECT_EQ(result.status, 0);
    std::string console = c.console;
    // The directory's path is known only now, so it is put in here. Only the first occurrence is
    // replaced, which is enough as long as a case names the directory once.
    if (auto at = console.find(kBbsDirectory); at != std::string::npos) {
      console.replace(at, kBbsDirectory.size(), dir.path);
    }
    EXPECT_EQ(result.console, console);
    std::string txt = dir.read("QUILLBOX.TXT");
    std::string ans = dir.read("QUILLBOX.ANS");
    // Compares whole files, so the CR LF line ends are checked along with the text.
    EXPECT_EQ(txt, crlf(txt_lines(c.title, c.period, c.rows)));
    EXPECT_EQ(ans, crlf(ans_lines(c.title, c.period, c.rows)));
    EXPECT_TRUE(reports_agree(txt, ans));
  }
}

// A store written by hand and the report it must give. The rows are in sorted order, which may
// differ from the order of the triples.
struct LayoutCase {
  const char* label;
  std::string bbs_name;
  std::string start_date;
  std::vector<std::string> triples;  // name, joins and messages lines as the store holds them
  std::string title;                 // line 2 behind its colour
  std::string period;                // line 3 behind its colour
  std::vector<Row> rows;
};

std::vector<LayoutCase> layout_cases() {
  const std::string harbor = B(18) + "CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT";
  const std::string period = B(20) + "JANUARY 5, 1992  THROUGH  MARCH 14, 1992";
  const std::string start = "JANUARY 5, 1992";
  // Joins come first here, 3, then messages, 9; solo_row below has them the other way round.
  const std::vector<std::string> solo = {"SOLO (1)", " 3", " 9"};
  const Row solo_row = {"SOLO (1)" + B(19), "9" + B(10), "3"};
  // The cases sit on the edges of the layout. A name of 27 or a count of 11 characters fills its
  // field, so the next field follows without a blank. Titles of 80, 81 and 84 characters must all
  // start in the first column. The "\xe9" literals are split because the c after them would be
  // read as another hex digit.
  return {
      {"one row", "Harbor Light", start, solo, harbor, period, {solo_row}},
      {"name of exactly 27 characters",
       "Harbor Light",
       start,
       {"ABCDEFGHIJKLMNOPQRSTUVW (9)", " 2", " 4"},
       harbor,
       period,
       {{"ABCDEFGHIJKLMNOPQRSTUVW (9)", "4" + B(10), "2"}}},
      {"message count of exactly 11 characters, a negative one",
       "Harbor Light",
       start,
       {"TALLY (3)", " 5", "-2147483648", "GAMES (4)", " 0", "-7"},
       harbor,
       period,
       {{"GAMES (4)" + B(18), "-7" + B(9), "0"}, {"TALLY (3)" + B(18), "-2147483648", "5"}}},
      {"a long name keeps every character between normal rows",
       "Harbor Light",
       start,
       {"ZED (3)", " 0", " 0", "PROGRAMMING LANGUAGES LOUNGE (12)", " 4", " 17", "MAIN (0)", " 1",
        " 2"},
       harbor,
       period,
       {{"MAIN (0)" + B(19), "2" + B(10), "1"},
        {"PROGRAMMING LANGUAGES LOUNGE (12)", "17" + B(9), "4"},
        {"ZED (3)" + B(20), "0" + B(10), "0"}}},
      {"empty BBS name: 31 characters, 24.5 goes to 24",
       "",
       start,
       solo,
       B(24) + "CONFERENCE ACTIVITY REPORT FOR ",
       period,
       {solo_row}},
      {"small letters become capitals, other bytes stay; 45 characters give 18",
       "the \xe9"
       "cho cove",
       start,
       solo,
       B(18) + "CONFERENCE ACTIVITY REPORT FOR THE \xe9"
               "CHO COVE",
       period,
       {solo_row}},
      {"title of 80 characters",
       std::string(49, 'w'),
       start,
       solo,
       "CONFERENCE ACTIVITY REPORT FOR " + std::string(49, 'W'),
       period,
       {solo_row}},
      {"title of 81 characters: minus one half goes to 0",
       std::string(50, 'w'),
       start,
       solo,
       "CONFERENCE ACTIVITY REPORT FOR " + std::string(50, 'W'),
       period,
       {solo_row}},
      {"title and a start date edited by hand, longer than the line, get no blanks",
       std::string(53, 'q'),
       std::string(70, '1'),
       solo,
       "CONFERENCE ACTIVITY REPORT FOR " + std::string(53, 'Q'),
       std::string(70, '1') + "  THROUGH  MARCH 14, 1992",
       {solo_row}},
  };
}

TEST(ReportRun, LayoutOfRowsAndHeadings) {
  for (const LayoutCase& c : layout_cases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::vector<std::string> store = {c.bbs_name, c.start_date};
    store.insert(store.end(), c.triples.begin(), c.triples.end());
    dir.write("QUILLBOX.DAT", crlf(store));
    // An empty log leaves the stored counts as they are, so the rows depend on the layout alone.
    dir.write("LOG", "");
    auto result = run_in(dir, {"LOG"});
    ASSERT_EQ(result.status, 0) << result.console;
    // After a failed sort the row order would mean nothing, so this rules that out before the rows
    // are compared.
    EXPECT_EQ(result.console.find("Error sorting"), std::string::npos);
    std::string txt = dir.read("QUILLBOX.TXT");
    std::string ans = dir.read("QUILLBOX.ANS");
    EXPECT_EQ(split_crlf_lines(txt), txt_lines(c.title, c.period, c.rows));
    EXPECT_EQ(split_crlf_lines(ans), ans_lines(c.title, c.period, c.rows));
    EXPECT_TRUE(reports_agree(txt, ans));
  }
}

TEST(ReportRun, AFailedSortStillWritesEveryRow) {
  // 522 names that agree in their first 25 characters fill the sort's
  // boundary stack: the sort fails after moving rows about.
  TempDir dir;
  std::vector<std::string> store = {"Harbor Light", "JANUARY 5, 1992"};
  std::vector<std::string> names;
  for (int i = 1; i <= 522; ++i) {
    // The prefix is exactly 25 characters, so the number that tells the names apart starts just
    // past the part they are compared by.
    names.push_back("ONE LONG CONFERENCE NAME " + std::to_string(i));
    store.insert(store.end(), {names.back(), " 1", " 2"});
  }
  dir.write("QUILLBOX.DAT", crlf(store));
  dir.write("LOG", "");
  auto result = run_in(dir, {"LOG"});
  ASSERT_EQ(result.status, 0);
  EXPECT_NE(result.console.find(kStepFour + "\nError sorting conferences!\n\a\a\n  5. "),
            std::string::npos)
      << result.console;
  std::string txt = dir.read("QUILLBOX.TXT");
  std::string ans = dir.read("QUILLBOX.ANS");
  EXPECT_TRUE(reports_agree(txt, ans));
  std::vector<std::string> lines = split_crlf_lines(txt);
  // Eight lines before the rows and the closing one after them.
  ASSERT_EQ(lines.size(), 9u + 522u);
  std::vector<std::string> shown;
  for (std::size_t i = 8; i < 8 + 522; ++i) {
    // Skips the indent and the four characters of "@X0B"; the next colour code then marks where
    // the name field ends.
    std::string name_field = lines[i].substr(kIndent.size() + 4);
    name_field = name_field.substr(0, name_field.find("@X0E"));
    // Names with a one-digit number are 26 characters long and were padded to 27, so the padding
    // goes before comparing.
    shown.push_back(name_field.substr(0, name_field.find_last_not_of(' ') + 1));
  }
  // The order a failed sort leaves is not fixed, so both lists are sorted and only their contents
  // are compared.
  std::sort(shown.begin(), shown.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(shown, names) << "every row once, none lost or doubled";
}

TEST(ReportRun, ReportsOfManyRowsAreWrittenWholeAndInOrder) {
  // 3000 rows make each report many write calls long; names of every width
  // up to past the name column, distinct in their first 25 characters, so
  // that the order is the keys' order whatever the sort's steps.
  TempDir dir;
  std::vector<std::string> store = {"Harbor Light", "JANUARY 5, 1992"};
  struct Stored {
    std::string key, name, messages, joins;
  };
  std::vector<Stored> stored;
  for (int i = 0; i < 3000; ++i) {
    // 7919 and 3000 share no factor, so every number from 0 to 2999 comes up once, in scattered
    // order: 0, 1919, 838 and so on. The letters or dashes added next cannot make two names alike,
    // since none of them is a digit.
    std::string name = std::to_string((i * 7919) % 3000);
    name += std::string(static_cast<std::size_t>(i % 33), "ZA-"[i % 3]);
    Stored row{name.substr(0, 25), name, std::to_string(i * 31), std::to_string(i % 7)};
    // Short names are compared with the blanks that pad them in the row, so the expected key is
    // padded likewise.
    row.key.resize(25, ' ');
    store.insert(store.end(), {row.name, " " + row.joins, " " + row.messages});
    stored.push_back(row);
  }
  dir.write("QUILLBOX.DAT", crlf(store));
  dir.write("LOG", "");
  auto result = run_in(dir, {"LOG"});
  ASSERT_EQ(result.status, 0) << result.console;
  // std::sort may reorder equal elements, but the keys are all distinct, so there is only one
  // possible result.
  std::sort(stored.begin(), stored.end(),
            [](const Stored& a, const Stored& b) { return a.key < b.key; });
  std::vector<Row> rows;
  for (const Stored& row : stored) {
    std::string name = row.name;
    // Without this test, resize would cut the names longer than 27, which the report shows whole.
    if (name.size() < 27) name.resize(27, ' ');
    std::string messages = row.messages;
    messages.resize(11, ' ');
    rows.push_back({name, messages, row.joins});
  }
  const std::string title = B(18) + "CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT";
  const std::string period = B(20) + "JANUARY 5, 1992  THROUGH  MARCH 14, 1992";
  EXPECT_EQ(split_crlf_lines(dir.read("QUILLBOX.TXT")), txt_lines(title, period, rows));
  EXPECT_EQ(split_crlf_lines(dir.read("QUILLBOX.ANS")), ans_lines(title, period, rows));
  EXPECT_TRUE(reports_agree(dir.read("QUILLBOX.TXT"), dir.read("QUILLBOX.ANS")));
}

TEST(ReportRun, NoFileIsReplacedWhenAReportCannotBeWritten) {
  // The run creates the new QUILLBOX.DAT, QUILLBOX.MRK, then QUILLBOX.TXT,
  // then QUILLBOX.ANS; the fourth creation fails.
  TempDir dir;
  const std::string old_store = crlf({"Harbor Light", "JANUARY 5, 1992", "SOLO (1)", " 3", " 9"});
  dir.write("QUILLBOX.DAT", old_store);
  dir.write("QUILLBOX.TXT", "old txt\r\n");
  dir.write("QUILLBOX.ANS", "old ans\r\n");
  // This join would raise the stored 3, so a store that had been replaced would differ from
  // old_store.
  dir.write("LOG", crlf({"SOLO (1) CONFERENCE JOINED"}));
  FaultPlan plan;
  // Counts file creations over the whole run, so a change in the number or order of files the run
  // creates moves the failure to another file.
  plan.fail_create = 4;
  plan.error = ENOSPC;
  RunOptions options;
  options.faults = &plan;
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, kExitCantCreate);
  EXPECT_NE(result.console.find(kStepFour + "\nCannot create a file for the new (QUILLBOX.ANS)"),
            std::string::npos)
      << result.console;
  // The new store was created before the failing file, yet the old one must still be in place: no
  // file takes over its name until all the new ones could be written.
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), old_store);
  EXPECT_EQ(dir.read("QUILLBOX.TXT"), "old txt\r\n");
  EXPECT_EQ(dir.read("QUILLBOX.ANS"), "old ans\r\n");
  // The new files that were created before the failure must be gone as well.
  for (const std::string& name : dir.names()) EXPECT_FALSE(is_temp_file_name(name)) << name;
}

}  // namespace
}  // namespace quillbox
