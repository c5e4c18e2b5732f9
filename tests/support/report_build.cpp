/*
 * Chains the report steps for tests: triples become a row table, the table is sorted in place, and
 * both files are written from that same table. Since the files follow table order, sorting has to
 * come before report_files().
 */
#include "support/report_build.h"

namespace quillbox::testing {

ReportRowTable build_report_rows(const std::vector<StoreTriple>& triples) {
  ReportRowTable table;
  std::size_t bytes = 0;
  for (const StoreTriple& triple : triples) {
    // A first pass adds up the text sizes so that space for rows and bytes is reserved once,
    // before any row is added.
    bytes += triple.name.size() + triple.joins.size() + triple.messages.size();
  }
  reserve_report_rows(table, triples.size(), bytes);
  for (const StoreTriple& triple : triples) {
    add_report_row(table, triple.name, triple.joins, triple.messages);
  }
  return table;
}

ReportFiles report_files(std::string_view bbs_name, std::string_view start_date,
                         std::string_view today_text, const ReportRowTable& table) {
  ReportFiles files;
  // Both forms go through the same three steps in the same order, so the files differ only in what
  // the append functions do for each form.
  for (ReportForm form : {ReportForm::kTxt, ReportForm::kAns}) {
    std::string& file = form == ReportForm::kTxt ? files.txt : files.ans;
    append_heading(file, form, bbs_name, start_date, today_text);
    append_row_lines(file, form, table, 1, std::string::npos);
    append_closing_line(file, form);
  }
  return files;
}

ReportOutcome build_report(std::string_view bbs_name, std::string_view start_date,
                           std::string_view today_text, const std::vector<StoreTriple>& triples,
                           ToolkitSettings& settings) {
  ReportRowTable table = build_report_rows(triples);
  ReportOutcome outcome;
  outcome.sort_result = sort_report_rows(table, settings);
  outcome.files = report_files(bbs_name, start_date, today_text, table);
  return outcome;
}

std::string report_row_text(const ReportRowTable& table, std::size_t place) {
  const ReportRow& row = row_at_place(table, place);
  std::string text(row_name(table, row));
  // The check keeps resize() from cutting a name longer than its column; such a name pushes the
  // rest to the right.
  if (text.size() < kNameFieldWidth) text.resize(kNameFieldWidth, ' ');
  text += kMessageMarker;
  text += row_messages(table, row);
  // Without this check the unsigned subtraction would wrap round to a huge fill for a count wider
  // than its field.
  if (row.messages_size < kMessageFieldWidth)
    text.append(kMessageFieldWidth - row.messages_size, ' ');
  text += kJoinMarker;
  text += row_joins(table, row);
  return text;
}

}  // namespace quillbox::testing
