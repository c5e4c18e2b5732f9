// The report of one run, from the store's triples to the bytes of both
// report files.
//
// build_report() turns the triples into rows, has them sorted, and builds
// both files whole in memory. A failed sort does not stop it: the rows are
// written in the order the sort left them, and the caller, told by the
// result, shows the failure on the console. A run does the same steps but
// writes each file to disk a part at a time (driver/run.cpp); this form is
// for a caller that wants the bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "report/report_files.h"
#include "report/report_rows.h"
#include "store/store_triple.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {

struct ReportOutcome {
  ReportFiles files;
  std::int16_t sort_result = 0;  // the row sort's result; 0 when sorted
};

ReportOutcome build_report(std::string_view bbs_name, std::string_view start_date,
                           std::string_view today_text, const std::vector<StoreTriple>& triples,
                           ToolkitSettings& settings);

// The console line of a failed sort.
constexpr std::string_view kSortFailureMessage = "Error sorting conferences!";

}  // namespace quillbox
