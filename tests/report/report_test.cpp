// The report functions directly: rows no run can produce, and the sort call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_rows.h"
#include "support/report_build.h"
#include "support/report_check.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {
namespace {

using testing::build_report;
using testing::build_report_rows;
using testing::report_row_text;
using testing::ReportOutcome;
using testing::reports_agree;
using testing::split_crlf_lines;

std::string B(std::size_t n) { return std::string(n, ' '); }

const std::string kIndent = B(18);
const std::string kStart = "JANUARY 5, 1992";
const std::string kToday = "MARCH 14, 1992";

// Rows that no run produces, since the store rewrites every count it reads
// as a count text of at most 11 characters: the report functions still keep
// the two files showing the same text.
TEST(ReportFiles, WideRowsNoRunProduces) {
  std::vector<StoreTriple> triples = {{"MAIN (0)", "1", "1234567890123"},
                                      {"GAMES (4)", "", "-7"},
                                      {"PROGRAMMING LANGUAGES LOUNGE (12)", "4", "123456789012"}};
  ToolkitSettings settings;
  ReportOutcome report = build_report("Harbor Light", kStart, kToday, triples, settings);
  ASSERT_EQ(report.sort_result, 0);
  std::vector<std::string> txt = split_crlf_lines(report.files.txt);
  std::vector<std::string> ans = split_crlf_lines(report.files.ans);
  ASSERT_EQ(txt.size(), 12u);
  ASSERT_EQ(ans.size(), 12u);
  EXPECT_EQ(txt[8], kIndent + "@X0BGAMES (4)" + B(18) + "@X0E-7" + B(9) + "@X0A");
  EXPECT_EQ(ans[8], kIndent + "\x1b[36mGAMES (4)" + B(18) + "\x1b[33m-7" + B(9) + "\x1b[32m");
  EXPECT_EQ(txt[9], kIndent + "@X0BMAIN (0)" + B(19) + "@X0E1234567890123@X0A1");
  EXPECT_EQ(ans[9], kIndent + "\x1b[36mMAIN (0)" + B(19) + "\x1b[33m1234567890123\x1b[32m1");
  EXPECT_EQ(txt[10], kIndent + "@X0BPROGRAMMING LANGUAGES LOUNGE (12)@X0E123456789012@X0A4");
  EXPECT_EQ(ans[10],
            kIndent + "\x1b[36mPROGRAMMING LANGUAGES LOUNGE (12)\x1b[33m123456789012\x1b[32m4");
  EXPECT_TRUE(reports_agree(report.files.txt, report.files.ans));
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
  EXPECT_EQ(report_row_text(table, 1).substr(0, 9), "ALPHA (9)");
  EXPECT_EQ(report_row_text(table, 2).substr(0, 27), "STARGAZERS AND TELESCOPES 2");
  EXPECT_EQ(report_row_text(table, 3).substr(0, 27), "STARGAZERS AND TELESCOPES 1");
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
