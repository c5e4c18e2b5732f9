// The two report files, built in memory line by line: QUILLBOX.TXT with
// "@X" colour codes and QUILLBOX.ANS with ANSI colour sequences.
//
// Every line goes to the TXT content first and then its twin to the ANS
// content, and every line ends with CR LF. With the codes of a TXT line and
// the sequences of its ANS line taken out, the two show the same text.
//
// The report is: an empty line, the centred title, the centred period, two
// empty lines, two column-head lines and a rule, one line per report row, and
// a closing line (empty in TXT, the attribute reset in ANS). These functions
// only build bytes; writing them to disk is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_rows.h"

namespace quillbox {

struct ReportFiles {
  std::string txt;  // QUILLBOX.TXT
  std::string ans;  // QUILLBOX.ANS
};

// The blanks that centre a text of `length` characters on an 80-column line:
// half of 80 - length, a half going to the even number; 0 when the text is
// longer than the line.
std::int64_t centring_count(std::size_t length);

// "CONFERENCE ACTIVITY REPORT FOR " and the BBS name with a-z in capitals.
std::string report_title(std::string_view bbs_name);

// The start date, "  THROUGH  " and today's date text.
std::string report_period(std::string_view start_date, std::string_view today_text);

// Lines 1 to 8 of both files: the title and period, the column heads, the rule.
ReportFiles report_heading(std::string_view bbs_name, std::string_view start_date,
                           std::string_view today_text);

// Appends the line of one row to both files. `row` is the row's text, written
// whole behind the name colour in TXT; `fields` are its three fields, which
// the ANS line shows each behind its colour.
void append_row_line(ReportFiles& files, std::string_view row, const RowFields& fields);

// Appends the lines of rows 1 to the row count of `table`, in table order.
void append_row_lines(ReportFiles& files, const ReportRowTable& table);

// Appends the closing line: empty in TXT, the attribute reset in ANS.
void append_closing_line(ReportFiles& files);

}  // namespace quillbox
