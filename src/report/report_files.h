// The two report files, built line by line: QUILLBOX.TXT with "@X" colour
// codes and QUILLBOX.ANS with ANSI colour sequences.
//
// Each file is built on its own, and may be built a part at a time (the
// heading, some rows, more rows, the closing line), so that a caller writing
// it to disk need not hold it whole. Every line ends with CR LF. With the
// codes of a TXT line and the sequences of its ANS line taken out, the two
// show the same text.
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

// Which of the two files a line is for.
enum class ReportForm { kTxt, kAns };

// The blanks that centre a text of `length` characters on an 80-column line:
// half of 80 - length, a half going to the even number; 0 when the text is
// longer than the line.
std::int64_t centring_count(std::size_t length);

// "CONFERENCE ACTIVITY REPORT FOR " and the BBS name with a-z in capitals.
std::string report_title(std::string_view bbs_name);

// The start date, "  THROUGH  " and today's date text.
std::string report_period(std::string_view start_date, std::string_view today_text);

// Appends lines 1 to 8 of one file: the title and period, the column heads,
// the rule.
void append_heading(std::string& file, ReportForm form, std::string_view bbs_name,
                    std::string_view start_date, std::string_view today_text);

// Appends the lines of the rows at places `place`, `place` + 1, ... of the
// table, one at a time, until the last row or until `file` holds at least
// `stop_size` bytes; returns the place after the last row appended. The TXT
// line of a row holds its whole text behind the name colour; its ANS line
// shows each of the row's three fields behind its colour.
std::size_t append_row_lines(std::string& file, ReportForm form, const ReportRowTable& table,
                             std::size_t place, std::size_t stop_size);

// Appends the closing line: empty in TXT, the attribute reset in ANS.
void append_closing_line(std::string& file, ReportForm form);

}  // namespace quillbox
