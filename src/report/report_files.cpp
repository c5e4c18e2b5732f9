#include "report/report_files.h"

#include <initializer_list>

#include "toolkit/text.h"

namespace quillbox {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kRowIndent = "                  ";  // 18 blanks

// Colour codes of QUILLBOX.TXT and their twins in QUILLBOX.ANS.
constexpr std::string_view kTxtBlue = "@X09";
constexpr std::string_view kTxtCyan = "@X0B";
constexpr std::string_view kTxtYellow = "@X0E";
constexpr std::string_view kTxtGreen = "@X0A";
constexpr std::string_view kAnsBlueBold = "\x1b[34;1m";
constexpr std::string_view kAnsBlue = "\x1b[34m";
constexpr std::string_view kAnsCyan = "\x1b[36m";
constexpr std::string_view kAnsYellow = "\x1b[33m";
constexpr std::string_view kAnsGreen = "\x1b[32m";
constexpr std::string_view kAnsReset = "\x1b[0m";

constexpr std::string_view kNameHead = "CONFERENCE NAME (NUMBER)   ";
constexpr std::string_view kMessagesHead1 = "NUMBER OF  ";
constexpr std::string_view kMessagesHead2 = "MSGS LEFT  ";
constexpr std::string_view kJoinsHead1 = "TIMES";
constexpr std::string_view kJoinsHead2 = "JOINED";
constexpr std::string_view kRule = "-------------------------  ---------  ------";

void put(std::string& file, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) file += part;
  file += kCrLf;
}

void put_centred(ReportFiles& files, std::string_view txt_code, std::string_view ans_code,
                 std::string_view text) {
  std::string blanks(static_cast<std::size_t>(centring_count(text.size())), ' ');
  put(files.txt, {txt_code, blanks, text});
  put(files.ans, {ans_code, blanks, text});
}

}  // namespace

std::int64_t centring_count(std::size_t length) {
  // 81 characters give minus one half, which goes to the even 0; anything
  // longer would give a negative count and gets no blanks either.
  std::int64_t count = half_to_even(80 - static_cast<std::int64_t>(length));
  return count < 0 ? 0 : count;
}

std::string report_title(std::string_view bbs_name) {
  return "CONFERENCE ACTIVITY REPORT FOR " + to_capitals(bbs_name);
}

std::string report_period(std::string_view start_date, std::string_view today_text) {
  std::string period(start_date);
  period += "  THROUGH  ";
  period += today_text;
  return period;
}

ReportFiles report_heading(std::string_view bbs_name, std::string_view start_date,
                           std::string_view today_text) {
  ReportFiles files;
  put(files.txt, {});
  put(files.ans, {});
  put_centred(files, kTxtBlue, kAnsBlueBold, report_title(bbs_name));
  put_centred(files, kTxtBlue, kAnsBlue, report_period(start_date, today_text));
  for (int i = 0; i < 2; ++i) {
    put(files.txt, {});
    put(files.ans, {});
  }
  const std::string name_gap(kNameFieldWidth, ' ');
  put(files.txt, {kRowIndent, name_gap, kTxtYellow, kMessagesHead1, kTxtGreen, kJoinsHead1});
  put(files.ans, {kRowIndent, name_gap, kAnsYellow, kMessagesHead1, kAnsGreen, kJoinsHead1});
  put(files.txt, {kRowIndent, kTxtCyan, kNameHead, kTxtYellow, kMessagesHead2, kTxtGreen,
                  kJoinsHead2});
  put(files.ans, {kRowIndent, kAnsCyan, kNameHead, kAnsYellow, kMessagesHead2, kAnsGreen,
                  kJoinsHead2});
  put(files.txt, {kRowIndent, kTxtBlue, kRule});
  put(files.ans, {kRowIndent, kAnsBlue, kRule});
  return files;
}

void append_row_line(ReportFiles& files, std::string_view row, const RowFields& fields) {
  put(files.txt, {kRowIndent, kTxtCyan, row});
  put(files.ans, {kRowIndent, kAnsCyan, fields.name, kAnsYellow, fields.messages, kAnsGreen,
                  fields.joins});
}

void append_row_lines(ReportFiles& files, const ReportRowTable& table) {
  std::vector<RowFields> fields = report_row_fields(table);
  // Room for every row line at once, so the files' text does not grow by
  // doubling (which, with tens of thousands of rows, held up to twice it).
  std::size_t txt = files.txt.size() + 16;
  std::size_t ans = files.ans.size() + 16;
  for (std::size_t i = 1; i <= table.row_count; ++i) {
    txt += kRowIndent.size() + kTxtCyan.size() + table.rows[i].size() + 2;
    ans += kRowIndent.size() + kAnsCyan.size() + kAnsYellow.size() + kAnsGreen.size() +
           table.rows[i].size() + 2;
  }
  files.txt.reserve(txt);
  files.ans.reserve(ans);
  for (std::size_t i = 1; i <= table.row_count; ++i) {
    append_row_line(files, table.rows[i], fields[i - 1]);
  }
}

void append_closing_line(ReportFiles& files) {
  put(files.txt, {});
  put(files.ans, {kAnsReset});
}

}  // namespace quillbox
