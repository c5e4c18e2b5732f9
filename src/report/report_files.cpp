#include "report/report_files.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "common/text.h"
#include "platform/fetch_ahead.h"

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

// The colour codes of one file: the title, the period, the rule, and the
// three columns.
struct FormCodes {
  std::string_view title;
  std::string_view period;
  std::string_view rule;
  std::string_view name;
  std::string_view messages;
  std::string_view joins;
};

constexpr FormCodes kTxtCodes = {kTxtBlue, kTxtBlue, kTxtBlue, kTxtCyan, kTxtYellow, kTxtGreen};
constexpr FormCodes kAnsCodes = {kAnsBlueBold, kAnsBlue, kAnsBlue, kAnsCyan, kAnsYellow, kAnsGreen};

const FormCodes& codes_of(ReportForm form) {
  return form == ReportForm::kTxt ? kTxtCodes : kAnsCodes;
}

void put_centred(std::string& file, std::string_view code, std::string_view text) {
  std::string blanks(static_cast<std::size_t>(centring_count(text.size())), ' ');
  put(file, {code, blanks, text});
}

// How far ahead of the row being written its row and its text are fetched.
constexpr std::size_t kRowAhead = 16;
constexpr std::size_t kTextAhead = 8;

// Copies `part` to `at` and gives the place after it.
char* copy_part(char* at, std::string_view part) {
  std::memcpy(at, part.data(), part.size());
  return at + part.size();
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

void append_heading(std::string& file, ReportForm form, std::string_view bbs_name,
                    std::string_view start_date, std::string_view today_text) {
  const FormCodes& codes = codes_of(form);
  put(file, {});
  put_centred(file, codes.title, report_title(bbs_name));
  put_centred(file, codes.period, report_period(start_date, today_text));
  put(file, {});
  put(file, {});
  const std::string name_gap(kNameFieldWidth, ' ');
  put(file, {kRowIndent, name_gap, codes.messages, kMessagesHead1, codes.joins, kJoinsHead1});
  put(file, {kRowIndent, codes.name, kNameHead, codes.messages, kMessagesHead2, codes.joins,
             kJoinsHead2});
  put(file, {kRowIndent, codes.rule, kRule});
}

std::size_t append_row_lines(std::string& file, ReportForm form, const ReportRowTable& table,
                             std::size_t place, std::size_t stop_size) {
  const FormCodes& codes = codes_of(form);
  // The fixed part of every line: indent, three codes, line end. In TXT the
  // message and join codes are the row's own markers.
  const std::size_t fixed = kRowIndent.size() + codes.name.size() + codes.messages.size() +
                            codes.joins.size() + kCrLf.size();
  for (; place <= table.row_count && file.size() < stop_size; ++place) {
    // Sorted, the rows come in no order in memory: with tens of thousands
    // of them each would wait for its row and its text. The row some places
    // on is fetched ahead, and the text of one nearer.
    if (place + kRowAhead <= table.row_count) {
      fetch_ahead(&table.rows[packed_position(table.places[place + kRowAhead])]);
    }
    if (place + kTextAhead <= table.row_count) {
      fetch_ahead(table.text.data() + row_at_place(table, place + kTextAhead).at);
    }
    const ReportRow& row = row_at_place(table, place);
    const std::size_t name_field = std::max<std::size_t>(row.name_size, kNameFieldWidth);
    const std::size_t messages_field = std::max<std::size_t>(row.messages_size, kMessageFieldWidth);
    const std::size_t start = file.size();
    // Blanks throughout, then the parts that are not blanks on top: the
    // indent and the fills stay blank.
    file.append(fixed + name_field + messages_field + row.joins_size, ' ');
    char* at = file.data() + start + kRowIndent.size();
    at = copy_part(at, codes.name);
    copy_part(at, row_name(table, row));
    at = copy_part(at + name_field, codes.messages);
    copy_part(at, row_messages(table, row));
    at = copy_part(at + messages_field, codes.joins);
    at = copy_part(at, row_joins(table, row));
    copy_part(at, kCrLf);
  }
  return place;
}

void append_closing_line(std::string& file, ReportForm form) {
  if (form == ReportForm::kTxt) {
    put(file, {});
  } else {
    put(file, {kAnsReset});
  }
}

}  // namespace quillbox
