#include "driver/run_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/run_stop.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::TempDir;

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
    // What became of the totals is the driver's to say; which files went in
    // and what mends them is the commit's.
    EXPECT_EQ(stop.lines, (std::vector<std::string>{
                              stop.lines.front(),
                              "Replaced before the stop: QUILLBOX.TXT; the next run brings the "
                              "reports back in line with QUILLBOX.DAT."}));
  }
  EXPECT_FALSE(run.store_replaced);
  EXPECT_STREQ(files_outcome(run),
               "QUILLBOX.DAT was not changed: this callers log may be run again.");
  release_run_files(run);
  EXPECT_EQ(dir.read("QUILLBOX.TXT"), "new report");
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), "old store");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"QUILLBOX.DAT", "QUILLBOX.TXT"}));
}

}  // namespace
}  // namespace quillbox
