// The all-or-nothing file writer, with faults injected at each system call,
// on its own and through whole runs.
#include "platform/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/run_stop.h"
#include "platform/os_write.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::expect_no_temp_files;
using testing::run_in;
using testing::RunOptions;
using testing::TempDir;

TEST(TempFileName, OnlyTheWritersOwnPattern) {
  // The form is a dot, one of the program's file names in capital or small letters, two numbers
  // and .tmp, with dots between.
  for (const char* name :
       {".QUILLBOX.DAT.123.4.tmp", ".quillbox.txt.1.22.tmp", ".QUILLBOX.ANS.9.9.tmp"}) {
    EXPECT_TRUE(is_temp_file_name(name)) << name;
  }
  // Each of these breaks the form somewhere: no leading dot, a number missing or not numeric, a
  // foreign or incomplete file name, or text after .tmp. The clearing of old files goes by this
  // form, so a looser match could remove files that are not the writer's.
  for (const char* name : {"QUILLBOX.DAT", ".QUILLBOX.DAT.tmp", ".QUILLBOX.DAT.1.tmp",
                           ".QUILLBOX..1.2.tmp", ".OTHER.DAT.1.2.tmp", ".QUILLBOX.DAT.1.x.tmp",
                           "QUILLBOX.DAT.1.2.tmp", ".QUILLBOX.DAT.1.2.TMP.bak"}) {
    EXPECT_FALSE(is_temp_file_name(name)) << name;
  }
}

TEST(FileWriter, ReplacesOnlyAtCommitAndKeepsThePermissions) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", "old");
  // Set before the write, so that the check at the end shows the mode carried over from the old
  // file to the one that replaces it.
  ASSERT_EQ(::chmod(dir.file("QUILLBOX.DAT").c_str(), 0640), 0);
  std::vector<PendingFile> files(1);
  std::string content(300000, 'n');  // several writes
  ASSERT_TRUE(
      write_pending_file(dir.file("QUILLBOX.DAT"), "QUILLBOX.DAT", content, nullptr, files[0])
          .ok());
  // Writing alone must not touch the target: until the commit renames it, the new content exists
  // only under its temporary name.
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), "old");
  EXPECT_EQ(dir.names().size(), 2u);  // the old file and the complete new one beside it
  std::size_t replaced = 0;
  ASSERT_TRUE(commit_pending_files(files, nullptr, replaced).ok());
  EXPECT_EQ(replaced, 1u);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), content);
  struct stat st;
  ASSERT_EQ(::stat(dir.file("QUILLBOX.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  expect_no_temp_files(dir);
}

// A temporary file is born readable by its owner alone, whatever the umask:
// a spy who opens each new file as it appears must not read a 0600 store
// before it has its mode. Only then does it take the old file's owner and
// mode, or, for a file that is new, the mode a plain new file would have.
TEST(FileWriter, ATemporaryFileIsBorn0600ThenTakesItsMode) {
  TempDir dir;
  dir.write("LIKE", "old");
  ASSERT_EQ(::chmod(dir.file("LIKE").c_str(), 0640), 0);
  const mode_t umask_now = ::umask(077);
  ::umask(umask_now);
  ASSERT_NE(0666 & ~umask_now, 0600u) << "run the tests with a umask that lets others read";
  struct stat st;
  const int fd = os_create_new(dir.file("NEW"));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  os_give_mode(fd, dir.file("LIKE"));
  EXPECT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  os_give_mode(fd, dir.file("MISSING"));
  EXPECT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~umask_now);
  ::close(fd);
}

// A content given a part at a time, in parts of many sizes, makes the write
// calls that the whole content at once makes: the same count, the same
// failing call, the same short write, and the same bytes in the end.
TEST(FileWriter, ContentInPartsMakesTheWholeContentsWriteCalls) {
  std::string content;
  // Numbered lines of changing length keep the content from repeating, so a lost, doubled or
  // shifted chunk shows. The size leaves a tail of at least 123 bytes after five full chunks.
  for (int i = 0; content.size() < 5 * kTempWriteChunk + 123; ++i) {
    content += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x');
  }
  struct Outcome {
    bool ok;
    int writes;
    std::string bytes;
  };
  // The plan is taken by value because the writer counts its calls in it; both ways of writing
  // must start from the same untouched counts.
  auto whole = [&](FaultPlan plan) {
    TempDir dir;
    PendingFile done;
    bool ok =
        write_pending_file(dir.file("QUILLBOX.TXT"), "QUILLBOX.TXT", content, &plan, done).ok();
    // done.temp includes the directory; cutting off dir.path and the slash leaves the name that
    // dir.read takes. The file is read here, before the TempDir goes at the end of the lambda.
    return Outcome{ok, plan.writes, ok ? dir.read(done.temp.substr(dir.path.size() + 1)) : ""};
  };
  auto in_parts = [&](FaultPlan plan, std::size_t part) {
    TempDir dir;
    TempWriter writer;
    PendingFile done;
    EXPECT_TRUE(temp_begin(writer, dir.file("QUILLBOX.TXT"), "QUILLBOX.TXT", &plan).ok());
    std::string pending;
    bool ok = true;
    for (std::size_t at = 0; ok && at < content.size(); at += part) {
      pending.append(content, at, part);
      ok = temp_write_part(writer, pending).ok();
      // Before this part was added, the rest carried over was under one chunk. The bound therefore
      // holds even when the call fails and takes nothing, and it shows that pending does not grow
      // with the content.
      EXPECT_LT(pending.size(), kTempWriteChunk + part);
    }
    // temp_write puts out the tail that never filled a chunk, and temp_end must come after it. The
    // chain stops at the first failure, as the whole write does, so that no further call is
    // counted.
    ok = ok && temp_write(writer, pending).ok() && temp_end(writer, done).ok();
    std::string bytes = ok ? dir.read(done.temp.substr(dir.path.size() + 1)) : "";
    // Reached after success as well as failure, so it has to accept a writer that has already
    // finished its file. The bytes were read before it.
    temp_abandon(writer);
    return Outcome{ok, plan.writes, bytes};
  };
  for (std::size_t part : {std::size_t{1} << 20, std::size_t{70000}, kTempWriteChunk,
                           std::size_t{4093}, std::size_t{77}}) {
    // Calls are counted from 1, so 0 injects nothing; the other values go through the full chunks
    // and on to the tail behind them.
    for (int call = 0; call <= 7; ++call) {
      for (int FaultPlan::*trigger : {&FaultPlan::short_write, &FaultPlan::fail_write}) {
        FaultPlan plan;
        plan.*trigger = call;
        const Outcome expected = whole(plan);
        const Outcome actual = in_parts(plan, part);
        // The two ways are compared with each other, not with success: a failed write is a good
        // outcome here as long as both fail at the same call.
        ASSERT_EQ(actual.ok, expected.ok) << part << " " << call;
        ASSERT_EQ(actual.writes, expected.writes) << part << " " << call;
        ASSERT_EQ(actual.bytes, expected.bytes) << part << " " << call;
        if (actual.ok) {
          ASSERT_EQ(actual.bytes, content);
        }
      }
    }
  }
}

// Three files as a run writes them: both reports, then the store, committed
// in that order. Each failure is reported as what failed, the system's
// reason the fault gave, and the file it was for (the directory, for its
// flush).
struct WriterFault {
  const char* what;
  FaultPlan plan;
  StatusCode code;        // kOk: everything replaced
  const char* failed_on;  // the file the failure names; "" for the directory
  std::size_t replaced;   // files in place afterwards
};

class WriterFaults : public ::testing::TestWithParam<WriterFault> {};
void PrintTo(const WriterFault& c, std::ostream* os) { *os << c.what; }

TEST_P(WriterFaults, FilesAreReplacedAllOrNothingStoreLast) {
  const WriterFault& c = GetParam();
  TempDir dir;
  // The order of this list is the order of the commit. With the store last, a failure at any
  // rename leaves the old store in place.
  const std::vector<std::string> names = {"QUILLBOX.TXT", "QUILLBOX.ANS", "QUILLBOX.DAT"};
  for (const std::string& name : names) dir.write(name, "old " + name);
  // The parameter is const and the writer counts in the plan, so the test works on a copy.
  FaultPlan plan = c.plan;
  std::vector<PendingFile> files;
  Status status;
  for (const std::string& name : names) {
    PendingFile done;
    status = write_pending_file(dir.file(name), name, std::string(100000, 'x') + name, &plan, done);
    // The file that failed is not added to the list, so write_pending_file must have removed its
    // temporary file itself; discard_pending_files sees only the finished ones.
    if (!status.ok()) break;
    files.push_back(done);
  }
  std::size_t replaced = 0;
  if (status.ok()) status = commit_pending_files(files, &plan, replaced);
  // Called whatever the outcome. After a full or partial commit it must leave the files already in
  // place alone, which the contents below show.
  discard_pending_files(files);
  EXPECT_EQ(static_cast<int>(status.code), static_cast<int>(c.code));
  if (c.code == StatusCode::kOk) {
    EXPECT_EQ(status.error, 0);
    EXPECT_EQ(status.path, "");
  } else {
    EXPECT_EQ(status.error, c.plan.error);
    EXPECT_EQ(status.path, *c.failed_on != '\0' ? dir.file(c.failed_on) : dir.path);
  }
  EXPECT_EQ(replaced, c.replaced);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The commit goes from front to back, so the first c.replaced files are new and the others
    // old. When the third rename fails, replaced is 2: both reports are new and the store is old.
    std::string expected = i < c.replaced ? std::string(100000, 'x') + names[i] : "old " + names[i];
    EXPECT_EQ(dir.read(names[i]), expected) << names[i];
  }
  expect_no_temp_files(dir);
}

// The pointer to member picks which kind of call fails, so one helper serves them all; n counts
// calls of that kind from 1.
FaultPlan plan_of(int FaultPlan::*trigger, int n, int error = EIO) {
  FaultPlan plan;
  plan.*trigger = n;
  plan.error = error;
  return plan;
}

// Creates, flushes and renames come once for each file in list order, so the third is the store's.
// The fourth flush is the directory's and comes after all renames, which is why that case reports
// an error with 3 files replaced. The text in `what` becomes part of the test's name, so it must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Faults, WriterFaults,
    ::testing::Values(
        WriterFault{"None", FaultPlan{}, StatusCode::kOk, "", 3},
        WriterFault{"ShortWrites", plan_of(&FaultPlan::short_write, 2), StatusCode::kOk, "", 3},
        WriterFault{"FirstCreate", plan_of(&FaultPlan::fail_create, 1, EACCES), StatusCode::kCreate,
                    "QUILLBOX.TXT", 0},
        WriterFault{"StoreCreate", plan_of(&FaultPlan::fail_create, 3, ENOSPC), StatusCode::kCreate,
                    "QUILLBOX.DAT", 0},
        // 100,000 bytes take two write calls: the third is the second file's.
        WriterFault{"WriteOfTheSecondFile", plan_of(&FaultPlan::fail_write, 3, ENOSPC),
                    StatusCode::kWrite, "QUILLBOX.ANS", 0},
        WriterFault{"FsyncOfTheStore", plan_of(&FaultPlan::fail_fsync, 3), StatusCode::kFlush,
                    "QUILLBOX.DAT", 0},
        WriterFault{"RenameOfTheFirstReport", plan_of(&FaultPlan::fail_rename, 1, EXDEV),
                    StatusCode::kReplace, "QUILLBOX.TXT", 0},
        WriterFault{"RenameOfTheStore", plan_of(&FaultPlan::fail_rename, 3), StatusCode::kReplace,
                    "QUILLBOX.DAT", 2},
        WriterFault{"DirectoryFsync", plan_of(&FaultPlan::fail_fsync, 4, EROFS),
                    StatusCode::kSyncDirectory, "", 3}),
    [](const auto& p) { return std::string(p.param.what); });

// --- Whole runs -------------------------------------------------------------

const std::string kOldStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 1"});
// Joining GAMES raises its first number from 1 to 2 and leaves the second at 1. CHAT is not in the
// old store, so it is appended with 0 joins and the 1 message left there.
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});
const std::string kNewStore =
    crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 2", " 1", "CHAT (5)", " 0", " 1"});

struct RunFault {
  const char* what;
  FaultPlan plan;
  int status;
  std::string message;  // the lines of the stop before what became of the store
  // Also decides whether the log is run a second time: over a changed store that would count the
  // same log twice.
  bool store_changed;
};

class RunFaults : public ::testing::TestWithParam<RunFault> {};
void PrintTo(const RunFault& c, std::ostream* os) { *os << c.what; }

TEST_P(RunFaults, StoreIsOldOrNewAndTheMessageSaysWhich) {
  const RunFault& c = GetParam();
  TempDir dir;
  dir.write("QUILLBOX.DAT", kOldStore);
  dir.write("LOG", kLog);
  FaultPlan plan = c.plan;
  RunOptions options;
  // The run gets a pointer and counts in the plan, so the copy has to live until run_in returns.
  options.faults = &plan;
  auto result = run_in(dir, {"LOG"}, options);
  EXPECT_EQ(result.status, c.status) << result.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), c.store_changed ? kNewStore : kOldStore);
  expect_no_temp_files(dir);
  if (c.status != 0) {
    std::string said = c.store_changed
                           ? "QUILLBOX.DAT was changed: its totals hold this callers log; do not "
                             "run it again.\n"
                           : "QUILLBOX.DAT was not changed: this callers log may be run again.\n";
    // The newline in front pins the message to the start of a line, and the word on the store must
    // follow directly on the next one.
    EXPECT_NE(result.console.find("\n" + c.message + "\n" + said), std::string::npos)
        << result.console;
    EXPECT_EQ(result.console.find("Program Completed!"), std::string::npos);
  }
  if (!c.store_changed) {
    // As the message says, the same log may simply be run again.
    ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
    // The totals equal those of an undisturbed run, so nothing of the stopped attempt was counted.
    EXPECT_EQ(dir.read("QUILLBOX.DAT"), kNewStore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunFaults,
    ::testing::Values(
        RunFault{"ShortWrite", plan_of(&FaultPlan::short_write, 1), 0, "", true},
        RunFault{"CreateFails", plan_of(&FaultPlan::fail_create, 1, EACCES), kExitCantCreate,
                 "Cannot create a file for the new (QUILLBOX.DAT): Permission denied.", false},
        RunFault{"DiskFull", plan_of(&FaultPlan::fail_write, 1, ENOSPC), kExitIoError,
                 "Cannot write the new (QUILLBOX.DAT): No space left on device.", false},
        RunFault{"DiskFullAfterAShortWrite",
                 [] {
                   FaultPlan p = plan_of(&FaultPlan::short_write, 1, ENOSPC);
                   p.fail_write = 2;
                   return p;
                 }(),
                 kExitIoError, "Cannot write the new (QUILLBOX.DAT): No space left on device.",
                 false},
        RunFault{"FlushFails", plan_of(&FaultPlan::fail_fsync, 1), kExitIoError,
                 "Cannot flush the new (QUILLBOX.DAT) to disk: Input/output error.", false},
        // A run writes QUILLBOX.DAT, QUILLBOX.MRK, QUILLBOX.TXT and
        // QUILLBOX.ANS and puts the reports in place first, then the marks:
        // the fourth rename is the store's, the fifth flush the directory's.
        // The reports and marks are then ahead of the store, and the stop says so.
        RunFault{"RenameFails", plan_of(&FaultPlan::fail_rename, 4, EXDEV), kExitIoError,
                 "Cannot replace (QUILLBOX.DAT): Invalid cross-device link.\n"
                 "Replaced before the stop: QUILLBOX.TXT, QUILLBOX.ANS and QUILLBOX.MRK; the next "
                 "run brings the reports back in line with QUILLBOX.DAT.",
                 false},
        RunFault{"DirectoryFlushFailsAfterTheStoreIsInPlace", plan_of(&FaultPlan::fail_fsync, 5),
                 kExitIoError,
                 "Cannot flush the directory of the new files to disk: Input/output error.", true}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(RunFiles, TemporaryFilesOfAKilledRunAreCleared) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kOldStore);
  dir.write("LOG", kLog);
  // The number 4242 stands where the writer puts its own, so these two have the writer's form, in
  // capital and in small letters, and the next run may remove them.
  dir.write(".QUILLBOX.DAT.4242.1.tmp", "half a stor");
  dir.write(".quillbox.txt.4242.2.tmp", "half a report");
  dir.write(".QUILLBOX.DAT.tmp", "someone else's");
  ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), kNewStore);
  EXPECT_FALSE(dir.exists(".QUILLBOX.DAT.4242.1.tmp"));
  EXPECT_FALSE(dir.exists(".quillbox.txt.4242.2.tmp"));
  EXPECT_TRUE(dir.exists(".QUILLBOX.DAT.tmp"));  // not a name the writer gives
}

// Owners close what they hold: an unfinished temporary file goes with its
// writer, wherever the writer was moved; a finished one is the caller's.
TEST(TempWriterOwner, AnUnfinishedFileGoesWithItsWriterAndAFinishedOneStays) {
  testing::TempDir dir;
  // Kept outside the blocks, like the name below, so that the files can be looked for after their
  // writers are gone.
  PendingFile done;
  std::string unfinished;
  {
    TempWriter first;
    ASSERT_TRUE(temp_begin(first, dir.file("QUILLBOX.TXT"), "QUILLBOX.TXT", nullptr).ok());
    ASSERT_TRUE(temp_write(first, "half").ok());
    // Copied before the move, which empties the name in first.
    unfinished = first.file.temp;
    TempWriter moved = std::move(first);
    // The writer moved from must hold nothing, or its destructor would close the descriptor and
    // remove the file that now belong to moved.
    EXPECT_EQ(first.fd, -1);
    EXPECT_TRUE(first.file.temp.empty());
    struct stat st;
    EXPECT_EQ(::stat(unfinished.c_str(), &st), 0) << "the move must not remove the file";
  }
  struct stat st;
  EXPECT_NE(::stat(unfinished.c_str(), &st), 0) << unfinished << " outlived its writer";
  {
    TempWriter writer;
    ASSERT_TRUE(temp_begin(writer, dir.file("QUILLBOX.ANS"), "QUILLBOX.ANS", nullptr).ok());
    ASSERT_TRUE(temp_write(writer, "whole").ok());
    // temp_end hands the file over to done, so the writer's destructor at the closing brace leaves
    // it on disk. No commit follows, so it is read back under its temporary name.
    ASSERT_TRUE(temp_end(writer, done).ok());
  }
  EXPECT_EQ(dir.read(done.temp.substr(dir.path.size() + 1)), "whole");
}

}  // namespace
}  // namespace quillbox
