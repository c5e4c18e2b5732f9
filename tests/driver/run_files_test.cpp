#include "driver/run_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/text_reader.h"
#include "store/store_file.h"
#include "support/harness.h"
#include "support/report_build.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

using testing::report_row_text;
using testing::TempDir;
using namespace std::string_literals;

TEST(RunFiles, StoreIsPutInPlaceLastWhateverOrderItWasWrittenIn) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", "old store");
  dir.write("QUILLBOX.TXT", "old report");
  std::ostringstream out;
  FaultPlan plan;
  plan.fail_rename = 2;  // the second file to be put in place
  RunEnv env;
  env.console = &out;
  env.directory = dir.path;
  env.faults = &plan;
  RunState run;
  run.env = &env;
  lock_run_files(run);
  write_run_file(run, kStoreFileName, "new store");  // step 3 comes before the reports
  write_run_file(run, "QUILLBOX.TXT", "new report");
  try {
    commit_run_files(run);
    ADD_FAILURE() << "the injected rename fault did not stop the commit";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitIoError);
    EXPECT_EQ(stop.lines.front().rfind("Cannot replace (QUILLBOX.DAT): ", 0), 0u);
    EXPECT_EQ(stop.lines.back(), "QUILLBOX.DAT was not changed: this callers log may be run again.");
  }
  release_run_files(run);
  EXPECT_EQ(dir.read("QUILLBOX.TXT"), "new report");
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), "old store");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"QUILLBOX.DAT", "QUILLBOX.TXT"}));
}

// The rows the text reader gives for `bytes`, or the stop it throws.
std::string rows_by_reader(const std::string& bytes) {
  ReportRowTable table;
  try {
    TextReader reader;
    open_reader_memory(reader, bytes, kStoreFileName);
    skip_store_header(reader);
    StoreTriple lines;
    while (read_store_triple_lines(reader, lines)) add_report_row(table, lines);
  } catch (const RunStop& stop) {
    return "stop " + std::to_string(stop.status) + ": " + stop.lines.front();
  }
  std::string shown;
  for (std::size_t place = 1; place <= table.row_count; ++place) shown += report_row_text(table, place) + "|";
  return shown;
}

TEST(RunFiles, NewStoreIsReadBackAsTheTextReaderReadsIt) {
  const std::string header = "BBS\r\nMARCH 14, 1992\r\n";
  const std::string long_name(kMaxLineLength, 'N');
  const std::vector<std::string> cases = {
      header,
      header + "MAIN (1)\r\n         2\r\n        30\r\n",
      header + "\r\n \r\n \r\n" + "B\r\n-7\r\n 2147483647\r\n",
      // Not as this run writes a store: each must come out as the reader has it.
      header + "MAIN (1)\r\n 2\r\n",                         // a triple cut short
      header + "MAIN (1)\r\n 2\r\n 3",                       // no line end at the end
      header + "MA\nIN\r\n 2\r\n 3\r\n",                    // a lone LF inside a line
      header + "MAIN\n\r\n 2\r\n 3\r\n",                   // ... and one before a CR
      header + "MAIN\r\r\n 2\r\n 3\r\n",                    // a CR inside a line
      header + "MA\0IN\r\n 2\r\n 3\r\n"s,                   // a NUL (the s keeps it)
      header + "MAIN\r\n 2\r\n 3\r\n\x1a" "X\r\n 1\r\n 1\r\n",  // a Ctrl-Z ends the file
      header + long_name + "N\r\n 2\r\n 3\r\n",            // a line the reader cuts
      header + long_name + "\r\n 2\r\n 3\r\n",
  };
  for (const std::string& bytes : cases) {
    TempDir dir;
    dir.write("NEW.DAT", bytes);
    std::ostringstream out;
    RunEnv env;
    env.console = &out;
    env.directory = dir.path;
    RunState run;
    run.env = &env;
    run.new_store_path = dir.path + "/NEW.DAT";
    run.new_store_bytes = bytes.size();
    std::string got;
    try {
      ReportRowTable table;
      read_new_store_rows(run, table);
      for (std::size_t place = 1; place <= table.row_count; ++place) got += report_row_text(table, place) + "|";
    } catch (const RunStop& stop) {
      got = "stop " + std::to_string(stop.status) + ": " + stop.lines.front();
    }
    EXPECT_EQ(got, rows_by_reader(bytes)) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace quillbox
