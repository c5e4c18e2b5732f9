// Test support: a report built whole in memory, the way a run builds it a
// part at a time, for tests and fuzz targets that compare bytes.
//
// build_report() turns the triples into rows, has them sorted and builds
// both files whole; a failed sort does not stop it (the rows are written in
// the order the sort left them) and is told by `sort_result`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_files.h"
#include "report/report_rows.h"
#include "store/store_triple.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox::testing {

struct ReportFiles {
  std::string txt;  // QUILLBOX.TXT
  std::string ans;  // QUILLBOX.ANS
};

struct ReportOutcome {
  ReportFiles files;
  std::int16_t sort_result = 0;  // the row sort's result; 0 when sorted
};

// The table of rows for `triples`, in their order.
ReportRowTable build_report_rows(const std::vector<StoreTriple>& triples);

// Both files whole: heading, the rows in table order, closing line.
ReportFiles report_files(std::string_view bbs_name, std::string_view start_date,
                         std::string_view today_text, const ReportRowTable& table);

ReportOutcome build_report(std::string_view bbs_name, std::string_view start_date,
                           std::string_view today_text, const std::vector<StoreTriple>& triples,
                           ToolkitSettings& settings);

// The text of the row at `place`: the name filled to its column, the
// message marker and count filled to theirs, the join marker and count.
std::string report_row_text(const ReportRowTable& table, std::size_t place);

}  // namespace quillbox::testing
