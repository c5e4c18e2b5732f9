// The program's files kept elsewhere through symbolic links: a run writes
// through each link to the file it finally names and leaves the link as it
// was; a link that leads to nothing stops the run before anything changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "common/run_stop.h"
#include "platform/text_reader.h"
#include "store/store_file.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using testing::crlf;
using testing::run_in;
using testing::TempDir;

// The tests lay out a BBS directory whose program files are symbolic links into other temporary
// directories, run the program there through `run_in`, and then look at both ends of each link.
// The parameterised test goes through the three ways a link can be written and runs twice over one
// log, so that links must survive a file that already went through them once. The other test
// points one link at a time at a missing file and compares the directory before and after.
// Directories are made anew for each case, so cases share nothing but these names.
const char* const kProgramFiles[] = {"QUILLBOX.DAT", "QUILLBOX.TXT", "QUILLBOX.ANS"};

// Parses the store's text from memory with the program's own reader. The -1 for a missing entry
// cannot be mistaken for the 2 or 3 the test expects.
std::int32_t games_joins(const std::string& store) {
  TextReader reader;
  open_reader_memory(reader, store, "QUILLBOX.DAT");
  std::string bbs, date;
  StoredTallies stored;
  read_store(reader, bbs, date, stored);
  for (const ConferenceTally& t : stored.entries) {
    if (t.name == "GAMES (4)") return t.joins;
  }
  return -1;
}

// `to` is stored as plain text and need not exist, which the dangling case relies on. A relative
// `to` is resolved from the directory holding `at`, not from the working directory. A failed
// ASSERT leaves only this helper; the calling test goes on.
void link(const std::string& to, const std::string& at) {
  ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at << " -> " << to;
}

// The name of `dir` as a link beside it reaches it: "../quillbox-test-N".
std::string from_beside(const TempDir& dir) {
  // This holds only while all temporary directories are made side by side in one parent.
  return "../" + fs::path(dir.path).filename().string();
}

enum class Layout { kRelative, kAbsolute, kLinkToLink };

// The case's name, in the test's name and output.
const char* name_of(Layout layout) {
  switch (layout) {
    case Layout::kRelative:
      return "Relative";
    case Layout::kAbsolute:
      return "Absolute";
    case Layout::kLinkToLink:
      return "LinkToLink";
  }
  return "Unknown";
}
// GoogleTest finds this by its name and argument type and uses it to print the parameter in
// failure messages.
void PrintTo(Layout layout, std::ostream* os) { *os << name_of(layout); }

class LinkedFiles : public ::testing::TestWithParam<Layout> {};

TEST_P(LinkedFiles, RunsWriteThroughTheLinksAndLeaveThemLinks) {
  TempDir bbs, middle, shared;
  // The store starts with one join for GAMES (4), so a run that really read it through the link
  // gives 2, not 1.
  shared.write("QUILLBOX.DAT", crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 0"}));
  shared.write("QUILLBOX.TXT", "old report");
  shared.write("QUILLBOX.ANS", "old report");
  // A leftover lying beside the real file, not beside the link; the check for temporary files in
  // `shared` at the end requires the runs to have cleared it.
  shared.write(".QUILLBOX.DAT.4242.1.tmp", "a killed run's");
  bbs.write("LOG", crlf({"GAMES (4) CONFERENCE JOINED"}));
  for (const char* name : kProgramFiles) {
    switch (GetParam()) {
      case Layout::kRelative:
        link(from_beside(shared) + "/" + name, bbs.file(name));
        break;
      case Layout::kAbsolute:
        link(shared.file(name), bbs.file(name));
        break;
      case Layout::kLinkToLink:
        // Two hops of both kinds: an absolute link in `middle`, reached by a relative one in
        // `bbs`.
        link(shared.file(name), middle.file(name));
        link(from_beside(middle) + "/" + name, bbs.file(name));
        break;
    }
  }
  // The link texts are kept from before the runs, since a link made anew with another target would
  // still pass `is_symlink`.
  std::map<std::string, fs::path> links;
  for (const char* name : kProgramFiles) links[name] = fs::read_symlink(bbs.file(name));

  // Plain runs count the whole log each time: 1 + 1 = 2, then 2 + 1 = 3.
  for (std::int32_t expected : {2, 3}) {
    auto result = run_in(bbs, {"LOG"});
    ASSERT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(games_joins(shared.read("QUILLBOX.DAT")), expected);
    for (const char* name : kProgramFiles) {
      // This has to be an ASSERT: `read_symlink` below throws when the name is no longer a link.
      ASSERT_TRUE(fs::is_symlink(bbs.file(name))) << name;
      EXPECT_EQ(fs::read_symlink(bbs.file(name)), links[name]) << name;
      EXPECT_EQ(bbs.read(name), shared.read(name)) << name;
    }
    EXPECT_NE(shared.read("QUILLBOX.TXT").find("GAMES (4)"), std::string::npos);
    EXPECT_NE(shared.read("QUILLBOX.ANS").find("GAMES (4)"), std::string::npos);
  }
  // The list is exact, so a mark file left beside the links instead of beside the real store would
  // fail here.
  EXPECT_EQ(bbs.names(),
            (std::vector<std::string>{"LOG", "QUILLBOX.ANS", "QUILLBOX.DAT", "QUILLBOX.TXT"}));
  testing::expect_no_temp_files(shared);
  // The link in the middle must not have been replaced by a regular file either.
  if (GetParam() == Layout::kLinkToLink) {
    for (const char* name : kProgramFiles) EXPECT_TRUE(fs::is_symlink(middle.file(name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LinkedFiles,
                         ::testing::Values(Layout::kRelative, Layout::kAbsolute,
                                           Layout::kLinkToLink),
                         [](const auto& p) { return std::string(name_of(p.param)); });

// Whichever program file leads nowhere, the run stops at once, names the
// link and where it leads, asks nothing and changes nothing.
TEST(LinkedFiles, ALinkThatLeadsNowhereStopsTheRunBeforeAnythingChanges) {
  for (const char* dangling : {"QUILLBOX.DAT", "QUILLBOX.TXT", "QUILLBOX.ANS", "QUILLBOX.MRK"}) {
    SCOPED_TRACE(dangling);
    TempDir bbs, shared;
    bbs.write("LOG", crlf({"GAMES (4) CONFERENCE JOINED"}));
    bbs.write("CNAMES", testing::cnames_file({"", "GAMES"}));
    // When the store itself is the dangling name it must not be written first, or `symlink` would
    // fail because the name is taken.
    if (std::string(dangling) != "QUILLBOX.DAT") {
      bbs.write("QUILLBOX.DAT", crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 0"}));
    }
    link(shared.file("GONE"), bbs.file(dangling));
    const testing::Files before = testing::snapshot(bbs);
    testing::RunOptions options;
    // Answers are ready in case a run wrongly goes on to ask for the BBS name; the check on the
    // console below then reports it.
    options.keyboard = "BBS\n\n";
    auto result = run_in(bbs, {"LOG"}, options);
    EXPECT_EQ(result.status, kExitIoError);
    EXPECT_NE(result.console.find("The symbolic link (" + std::string(dangling) + ") leads to (" +
                                  shared.file("GONE") +
                                  "), which does not exist.\n"
                                  "QUILLBOX.DAT was not changed: this callers log may be run "
                                  "again.\n"),
              std::string::npos)
        << result.console;
    EXPECT_EQ(result.console.find("What is the name of your BBS?"), std::string::npos)
        << "asked although nothing could be written";
    EXPECT_EQ(testing::snapshot(bbs), before);
    EXPECT_EQ(fs::read_symlink(bbs.file(dangling)), fs::path(shared.file("GONE")));
    // Opening a dangling link for writing can create its target, so GONE must not have appeared
    // here.
    EXPECT_TRUE(shared.names().empty());
    testing::expect_no_temp_files(bbs);
  }
}

}  // namespace
}  // namespace quillbox
