// What a user who can write the BBS directory may put where the program's
// files belong, or do to them while a run goes on: the run neither reads
// nor writes anything else on their account.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <streambuf>

#include "platform/file_writer.h"
#include "support/harness.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using testing::crlf;
using testing::TempDir;

const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 0"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED"});
// A file of CR LF lines the user must not see: three of them read as a
// conference.
const std::string kSecret = crlf({"BBS", "MARCH 7, 1992", "SECRET LINE", " 9", " 9"});

// A console that, once the run says `cue`, puts a symbolic link to `to` in
// the place of every temporary file of the run, as a user watching the
// directory could between two steps.
struct SwappingConsole : std::stringbuf {
  std::string directory, cue, to;
  bool swapped = false;

  int sync() override {
    if (!swapped && str().find(cue) != std::string::npos) {
      swapped = true;
      for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (!is_temp_file_name(name)) continue;
        const std::string link = directory + "/swap";
        if (::symlink(to.c_str(), link.c_str()) == 0) fs::rename(link, entry.path());
      }
    }
    return 0;
  }
};

// Step 4 builds the report from the new store as step 3 wrote it, not from
// whatever has its temporary file's name by then.
TEST(HostileFiles, TheReportComesFromTheStoreWrittenNotFromItsNameReadAgain) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStore);
  dir.write("LOG", kLog);
  TempDir elsewhere;
  elsewhere.write("SECRET", kSecret);

  SwappingConsole buffer;
  buffer.directory = dir.path;
  buffer.cue = "  4. Writing output file";
  buffer.to = elsewhere.file("SECRET");
  std::ostream console(&buffer);
  std::istringstream keyboard;
  RunEnv env;
  env.console = &console;
  env.keyboard = &keyboard;
  env.clock.fixed = true;
  env.clock.date = {1992, 3, 14};
  env.directory = dir.path;
  const int status = run_quillbox({"LOG"}, env);
  ASSERT_TRUE(buffer.swapped);
  EXPECT_EQ(status, 0) << buffer.str();
  const std::string report = dir.read("QUILLBOX.TXT");
  EXPECT_EQ(report.find("SECRET"), std::string::npos) << report;
  EXPECT_NE(report.find("GAMES"), std::string::npos) << report;
  EXPECT_EQ(elsewhere.read("SECRET"), kSecret);
}

}  // namespace
}  // namespace quillbox
