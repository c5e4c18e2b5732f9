/*
 * Chains row build, sort and file build over one local table; the sort reorders that table in
 * place, so it must run before the files are built.
 */
#include "report/report_step.h"

#include "report/report_rows.h"

namespace quillbox {

ReportOutcome build_report(std::string_view bbs_name, std::string_view start_date,
                           std::string_view today_text, const std::vector<StoreTriple>& triples,
                           ToolkitSettings& settings) {
  ReportRowTable table = build_report_rows(triples);
  ReportOutcome outcome;
  outcome.sort_result = sort_report_rows(table, settings);
  outcome.files = report_files(bbs_name, start_date, today_text, table);
  return outcome;
}

}  // namespace quillbox
