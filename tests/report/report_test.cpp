// The report files, from store triples to the bytes of QUILLBOX.TXT and
// QUILLBOX.ANS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_rows.h"
#include "report/report_step.h"
#include "support/report_check.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {
namespace {

using testing::reports_agree;
using testing::split_crlf_lines;

std::string B(std::size_t n) { return std::string(n, ' '); }

const std::string kIndent = B(18);
const std::string kStart = "JANUARY 5, 1992";
const std::string kToday = "MARCH 14, 1992";

// Lines 4 to 8, the same in every report.
const std::vector<std::string> kTxtHead = {
    "",
    "",
    kIndent + B(27) + "@X0ENUMBER OF  @X0ATIMES",
    kIndent + "@X0BCONFERENCE NAME (NUMBER)   @X0EMSGS LEFT  @X0AJOINED",
    kIndent + "@X09-------------------------  ---------  ------",
};
const std::vector<std::string> kAnsHead = {
    "",
    "",
    kIndent + B(27) + "\x1b[33mNUMBER OF  \x1b[32mTIMES",
    kIndent + "\x1b[36mCONFERENCE NAME (NUMBER)   \x1b[33mMSGS LEFT  \x1b[32mJOINED",
    kIndent + "\x1b[34m-------------------------  ---------  ------",
};

TEST(ReportFiles, WorkedExampleByteForByte) {
  std::vector<StoreTriple> triples = {
      {"MAIN BOARD (0)", "25", "140"}, {"PROGRAMMERS (1)", "12", "31"}, {"ASTRONOMY (2)", "7", "0"}};
  ToolkitSettings settings;
  ReportOutcome report = build_report("Harbor Light", kStart, kToday, triples, settings);

  const std::string txt =
      "\r\n"
      "@X09                  CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT\r\n"
      "@X09                    JANUARY 5, 1992  THROUGH  MARCH 14, 1992\r\n"
      "\r\n"
      "\r\n"
      "                                             @X0ENUMBER OF  @X0ATIMES\r\n"
      "                  @X0BCONFERENCE NAME (NUMBER)   @X0EMSGS LEFT  @X0AJOINED\r\n"
      "                  @X09-------------------------  ---------  ------\r\n"
      "                  @X0BASTRONOMY (2)              @X0E0          @X0A7\r\n"
      "                  @X0BMAIN BOARD (0)             @X0E140        @X0A25\r\n"
      "                  @X0BPROGRAMMERS (1)            @X0E31         @X0A12\r\n"
      "\r\n";
  const std::string ans =
      "\r\n"
      "\x1b[34;1m                  CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT\r\n"
      "\x1b[34m                    JANUARY 5, 1992  THROUGH  MARCH 14, 1992\r\n"
      "\r\n"
      "\r\n"
      "                                             \x1b[33mNUMBER OF  \x1b[32mTIMES\r\n"
      "                  \x1b[36mCONFERENCE NAME (NUMBER)   \x1b[33mMSGS LEFT  \x1b[32mJOINED\r\n"
      "                  \x1b[34m-------------------------  ---------  ------\r\n"
      "                  \x1b[36mASTRONOMY (2)              \x1b[33m0          \x1b[32m7\r\n"
      "                  \x1b[36mMAIN BOARD (0)             \x1b[33m140        \x1b[32m25\r\n"
      "                  \x1b[36mPROGRAMMERS (1)            \x1b[33m31         \x1b[32m12\r\n"
      "\x1b[0m\r\n";
  EXPECT_EQ(report.sort_result, 0);
  EXPECT_EQ(report.files.txt, txt);
  EXPECT_EQ(report.files.ans, ans);
  EXPECT_TRUE(reports_agree(report.files.txt, report.files.ans));
}

struct ReportCase {
  const char* label;
  std::string bbs_name;
  std::string start_date;
  std::vector<StoreTriple> triples;
  std::string txt_title;              // line 2 of QUILLBOX.TXT
  std::string txt_period;             // line 3 of QUILLBOX.TXT
  std::vector<std::string> txt_rows;  // the row lines of QUILLBOX.TXT, without the indent
  std::vector<std::string> ans_rows;  // the row lines of QUILLBOX.ANS, without the indent
  bool sorted;                        // the row sort succeeds
};

const std::string kTitleLight = "@X09" + B(18) + "CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT";
const std::string kPeriod = "@X09" + B(20) + "JANUARY 5, 1992  THROUGH  MARCH 14, 1992";

std::vector<ReportCase> report_cases() {
  return {
      {"empty store: no rows, the sort reports the empty range", "Harbor Light", kStart, {},
       kTitleLight, kPeriod, {}, {}, false},
      {"one row", "Harbor Light", kStart, {{"SOLO (1)", "3", "9"}}, kTitleLight, kPeriod,
       {"@X0BSOLO (1)" + B(19) + "@X0E9" + B(10) + "@X0A3"},
       {"\x1b[36mSOLO (1)" + B(19) + "\x1b[33m9" + B(10) + "\x1b[32m3"}, true},
      {"name of exactly 27 characters", "Harbor Light", kStart,
       {{"ABCDEFGHIJKLMNOPQRSTUVW (9)", "2", "4"}}, kTitleLight, kPeriod,
       {"@X0BABCDEFGHIJKLMNOPQRSTUVW (9)@X0E4" + B(10) + "@X0A2"},
       {"\x1b[36mABCDEFGHIJKLMNOPQRSTUVW (9)\x1b[33m4" + B(10) + "\x1b[32m2"}, true},
      {"message count of exactly 11 characters", "Harbor Light", kStart,
       {{"TALLY (3)", "5", "-2147483648"}}, kTitleLight, kPeriod,
       {"@X0BTALLY (3)" + B(18) + "@X0E-2147483648@X0A5"},
       {"\x1b[36mTALLY (3)" + B(18) + "\x1b[33m-2147483648\x1b[32m5"}, true},
      {"long name and long count keep every character, next to a normal row", "Harbor Light",
       kStart,
       {{"ZED (3)", "0", "0"},
        {"PROGRAMMING LANGUAGES LOUNGE (12)", "4", "17"},
        {"MAIN (0)", "1", "1234567890123"}},
       kTitleLight, kPeriod,
       {"@X0BMAIN (0)" + B(19) + "@X0E1234567890123@X0A1",
        "@X0BPROGRAMMING LANGUAGES LOUNGE (12)@X0E17" + B(9) + "@X0A4",
        "@X0BZED (3)" + B(20) + "@X0E0" + B(10) + "@X0A0"},
       {"\x1b[36mMAIN (0)" + B(19) + "\x1b[33m1234567890123\x1b[32m1",
        "\x1b[36mPROGRAMMING LANGUAGES LOUNGE (12)\x1b[33m17" + B(9) + "\x1b[32m4",
        "\x1b[36mZED (3)" + B(20) + "\x1b[33m0" + B(10) + "\x1b[32m0"},
       true},
      {"a negative count keeps its minus, an empty join count ends the line", "Harbor Light",
       kStart, {{"GAMES (4)", "", "-7"}}, kTitleLight, kPeriod,
       {"@X0BGAMES (4)" + B(18) + "@X0E-7" + B(9) + "@X0A"},
       {"\x1b[36mGAMES (4)" + B(18) + "\x1b[33m-7" + B(9) + "\x1b[32m"}, true},
      {"empty BBS name: 31 characters, 24.5 goes to 24", "", kStart, {}, 
       "@X09" + B(24) + "CONFERENCE ACTIVITY REPORT FOR ", kPeriod, {}, {}, false},
      {"small letters become capitals, other bytes stay; 45 characters give 18",
       "the \xe9" "cho cove", kStart, {},
       "@X09" + B(18) + "CONFERENCE ACTIVITY REPORT FOR THE \xe9" "CHO COVE", kPeriod, {}, {},
       false},
      {"title of 80 characters", std::string(49, 'w'), kStart, {},
       "@X09CONFERENCE ACTIVITY REPORT FOR " + std::string(49, 'W'), kPeriod, {}, {}, false},
      {"title of 81 characters: minus one half goes to 0", std::string(50, 'w'), kStart, {},
       "@X09CONFERENCE ACTIVITY REPORT FOR " + std::string(50, 'W'), kPeriod, {}, {}, false},
      {"title and period longer than the line get no blanks", std::string(53, 'q'),
       std::string(70, '1'), {},
       "@X09CONFERENCE ACTIVITY REPORT FOR " + std::string(53, 'Q'),
       "@X09" + std::string(70, '1') + "  THROUGH  MARCH 14, 1992", {}, {}, false},
  };
}

TEST(ReportFiles, LayoutForEachCase) {
  for (const ReportCase& c : report_cases()) {
    SCOPED_TRACE(c.label);
    ToolkitSettings settings;
    ReportOutcome report = build_report(c.bbs_name, c.start_date, kToday, c.triples, settings);
    EXPECT_EQ(report.sort_result == 0, c.sorted) << report.sort_result;

    std::vector<std::string> txt = {"", c.txt_title, c.txt_period};
    txt.insert(txt.end(), kTxtHead.begin(), kTxtHead.end());
    for (const std::string& row : c.txt_rows) txt.push_back(kIndent + row);
    txt.push_back("");
    std::vector<std::string> ans = {"", "\x1b[34;1m" + c.txt_title.substr(4),
                                    "\x1b[34m" + c.txt_period.substr(4)};
    ans.insert(ans.end(), kAnsHead.begin(), kAnsHead.end());
    for (const std::string& row : c.ans_rows) ans.push_back(kIndent + row);
    ans.push_back("\x1b[0m");

    EXPECT_EQ(split_crlf_lines(report.files.txt), txt);
    EXPECT_EQ(split_crlf_lines(report.files.ans), ans);
    EXPECT_TRUE(reports_agree(report.files.txt, report.files.ans));
  }
}

TEST(ReportRows, SortedWithTheReportSettingsWhateverTheBlockHeld) {
  // The two STARGAZERS names agree in their first 25 characters: with the
  // report's key window they are equal and keep the order the sort leaves
  // them in; a longer key, or descending order, would put them otherwise.
  ReportRowTable table = build_report_rows({{"STARGAZERS AND TELESCOPES 2", "1", "1"},
                                            {"STARGAZERS AND TELESCOPES 1", "1", "1"},
                                            {"ALPHA (9)", "1", "1"}});
  ToolkitSettings settings;
  settings.first_row = 2;
  settings.last_row = 1;
  settings.key_column = 3;
  settings.key_length = 0;
  settings.compare_kind = 0;
  settings.descending = -1;
  settings.work_size = 9999;
  ASSERT_EQ(sort_report_rows(table, settings), 0);
  EXPECT_EQ(table.rows[1].substr(0, 9), "ALPHA (9)");
  EXPECT_EQ(table.rows[2].substr(0, 27), "STARGAZERS AND TELESCOPES 2");
  EXPECT_EQ(table.rows[3].substr(0, 27), "STARGAZERS AND TELESCOPES 1");
  EXPECT_EQ(settings.first_row, 1);
  EXPECT_EQ(settings.last_row, 3);
  EXPECT_EQ(settings.key_column, 1);
  EXPECT_EQ(settings.key_length, 25);
  EXPECT_EQ(settings.compare_kind, 2);
  EXPECT_EQ(settings.descending, 0);
  EXPECT_EQ(settings.work_size, 0);
}

}  // namespace
}  // namespace quillbox
