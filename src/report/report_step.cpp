#include "report/report_step.h"

#include "report/report_rows.h"

namespace quillbox {

ReportOutcome build_report(std::string_view bbs_name, std::string_view start_date,
                           std::string_view today_text, const std::vector<StoreTriple>& triples,
                           ToolkitSettings& settings) {
  ReportRowTable table = build_report_rows(triples);
  return build_report_from_rows(bbs_name, start_date, today_text, table, settings);
}

ReportOutcome build_report_from_rows(std::string_view bbs_name, std::string_view start_date,
                                     std::string_view today_text, ReportRowTable& table,
                                     ToolkitSettings& settings) {
  ReportOutcome outcome;
  outcome.files = report_heading(bbs_name, start_date, today_text);
  outcome.sort_result = sort_report_rows(table, settings);
  append_row_lines(outcome.files, table);
  append_closing_line(outcome.files);
  return outcome;
}

}  // namespace quillbox
