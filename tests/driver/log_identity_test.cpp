// Whole runs with --new-only over the habits of real operators: a log
// named in other words, linked, copied, rotated, shared by nodes, marks
// damaged, a new period, the store's header edited, plain runs before. Each
// row ends with the totals one plain count of the same bytes gives, or the
// documented refusal with nothing changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/fingerprint.h"
#include "common/run_stop.h"
#include "platform/store_lock.h"
#include "support/file_checks.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::Files;
using testing::run_in;
using testing::RunOptions;
using testing::RunResult;
using testing::snapshot;
using testing::TempDir;

using testing::Totals;
using testing::totals_of;

// The tests build small logs from a few fixed pieces, run the program over them with `--new-only`
// and compare the store's totals with those `plain_totals` gets from one plain run in a directory
// of its own. Most scenarios are rows of a table: a row prepares its directory, usually through
// `counted_once`, changes something, runs again and returns the expected totals, or checks a
// refusal with `expect_refused` and returns none. Two further tests cover nodes sharing one store
// and mark files in the older form. The order of steps inside a scenario is what it tests.
const std::string kHeader = crlf({"BBS", "MARCH 7, 1992"});
// Each piece is made of whole lines, so pieces can be joined in any order without making or
// breaking a line. GAMES (4) is joined in both kA and kB: together they give it 2 joins, and a
// piece counted twice shows as a higher number.
const std::string kA = crlf({"GAMES (4) CONFERENCE JOINED", "MESSAGE LEFT: CHAT (5) TO ALL"});
const std::string kB = crlf({"SALES (2) CONFERENCE JOINED", "GAMES (4) CONFERENCE JOINED"});
const std::string kC = crlf({"MESSAGE LEFT: ROOM (7) TO ALL", "ART (9) CONFERENCE JOINED"});
const std::string kD = crlf({"MESSAGE LEFT: GAMES (4) TO ALL"});

// The totals one plain run over all of `pieces` gives, from `store`.
Totals plain_totals(const std::vector<std::string>& pieces, const std::string& store = kHeader) {
  // A separate directory keeps this run's store and marks away from those under test.
  TempDir dir;
  dir.write("QUILLBOX.DAT", store);
  std::string log;
  for (const std::string& piece : pieces) log += piece;
  dir.write("LOG", log);
  // EXPECT is used because GoogleTest's ASSERT macros cannot stand in a function that returns a
  // value.
  EXPECT_EQ(run_in(dir, {"LOG"}).status, 0);
  return totals_of(dir.read("QUILLBOX.DAT"));
}

// Adds `bytes` to the end of the file, as the BBS does: the file stays the same file.
void append(const TempDir& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir.file(name), std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

// A rename keeps the file itself and changes only its name, as log rotation does; writing the
// bytes to a new name would make another file.
void move(const TempDir& dir, const std::string& from, const std::string& to) {
  ASSERT_EQ(::rename(dir.file(from).c_str(), dir.file(to).c_str()), 0);
}

// A --new-only run that must end well; its console.
std::string new_only(const TempDir& dir, const std::string& name, const RunOptions& options = {}) {
  RunResult run = run_in(dir, {"--new-only", name}, options);
  EXPECT_EQ(run.status, 0) << name << "\n" << run.console;
  return run.console;
}

// A BBS directory after one --new-only run over kA in CALLER1.
void counted_once(const TempDir& dir) {
  dir.write("QUILLBOX.DAT", kHeader);
  dir.write("CALLER1", kA);
  new_only(dir, "CALLER1");
}

// Refuses with 65 before counting and changes nothing; says `says`.
void expect_refused(const TempDir& dir, const std::string& says) {
  // The directory must be fully set up before the call, since the comparison covers what is there
  // now. The run is over CALLER1 whatever the scenario changed.
  const Files before = snapshot(dir);
  RunResult run = run_in(dir, {"--new-only", "CALLER1"});
  EXPECT_EQ(run.status, kExitDataError) << run.console;
  EXPECT_EQ(run.console.find("  1. Scanning"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find(says), std::string::npos) << run.console;
  EXPECT_EQ(snapshot(dir), before);
}

// The mark file with line `number` (from 1) changed by `change`.
void change_mark_line(const TempDir& dir, int number,
                      const std::function<void(std::string&)>& change) {
  std::string marks = dir.read("QUILLBOX.MRK");
  std::size_t at = 0;
  for (int i = 1; i < number; ++i) at = marks.find("\r\n", at) + 2;
  const std::size_t end = marks.find("\r\n", at) + 2;
  // The line is handed over with its CR LF: clearing it removes the line entirely, and doubling it
  // gives two whole lines.
  std::string line = marks.substr(at, end - at);
  change(line);
  dir.write("QUILLBOX.MRK", marks.substr(0, at) + line + marks.substr(end));
}

// One scenario of the table. `what` labels its failures through SCOPED_TRACE.
struct Row {
  const char* what;
  // Runs the scenario in `dir` and gives the totals its store must hold;
  // a row that ends in a refusal checks it itself and gives nothing.
  std::function<std::optional<Totals>(const TempDir& dir)> run;
};

// Each row gets a fresh directory, so rows do not depend on one another and new ones may go
// anywhere in the table.
const Row kRows[] = {
    {"the same log in other words: ./, lower case, a full path",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // These three runs must find nothing new. Were one of the spellings taken for another log,
       // kA would be counted again and GAMES (4) would end with 3 joins or more instead of 2.
       new_only(d, "./CALLER1");
       new_only(d, "caller1");
       new_only(d, d.file("CALLER1"));
       append(d, "CALLER1", kB);
       new_only(d, "./caller1");
       return plain_totals({kA, kB});
     }},
#ifndef _WIN32  // POSIX links: see tests/windows/left_out.txt
    {"a hard link",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // Both names lead to one file, so the bytes appended through CALLER1 are new to the run
       // over CALLERA, and the last run over CALLER1 must find them already counted.
       EXPECT_EQ(::link(d.file("CALLER1").c_str(), d.file("CALLERA").c_str()), 0);
       new_only(d, "CALLERA");
       append(d, "CALLER1", kB);
       new_only(d, "CALLERA");
       new_only(d, "CALLER1");
       return plain_totals({kA, kB});
     }},
    {"a symbolic link and a wildcard",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // The target is relative, so it is looked up in the directory of the link itself. Both
       // patterns below match CALLER1 and must lead to the same mark.
       EXPECT_EQ(::symlink("CALLER1", d.file("TODAY").c_str()), 0);
       new_only(d, "TODAY");
       new_only(d, "CALL*1");
       append(d, "CALLER1", kB);
       new_only(d, "CALL?R1");
       new_only(d, "TODAY");
       return plain_totals({kA, kB});
     }},
#endif
    {"rotation, the old file counted first",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       append(d, "CALLER1", kB);
       move(d, "CALLER1", "CALLER1.OLD");
       d.write("CALLER1", kC);
       // The message proves that the mark followed the file to its new name: only kB is counted
       // here. CALLER1 then names a different file, and the second run over the old one must add
       // nothing.
       EXPECT_NE(new_only(d, "CALLER1.OLD").find("bytes were new after the"), std::string::npos);
       new_only(d, "CALLER1");
       new_only(d, "CALLER1.OLD");
       return plain_totals({kA, kB, kC});
     }},
    {"rotation, the new file counted first",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       append(d, "CALLER1", kB);
       move(d, "CALLER1", "CALLER1.OLD");
       d.write("CALLER1", kC);
       // The name has a mark, but the file under it is another one and must count as new. Its mark
       // must not displace the old file's, or the next run would count kA again along with kB.
       EXPECT_NE(new_only(d, "CALLER1").find("CALLER1 is a new log"), std::string::npos);
       new_only(d, "CALLER1.OLD");
       append(d, "CALLER1", kD);
       new_only(d, "CALLER1");
       return plain_totals({kA, kB, kC, kD});
     }},
    {"a copy goes on from the original's mark, and the original from the copy's",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // COPY was never counted, but it begins with the bytes already counted in CALLER1, so only
       // kB is new. Once CALLER1 has grown to the same bytes, its run must find nothing left.
       d.write("COPY", kA + kB);
       new_only(d, "COPY");
       append(d, "CALLER1", kB);
       new_only(d, "CALLER1");
       return plain_totals({kA, kB});
     }},
    {"a log restored from a backup after it was lost",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // The backup is written while CALLER1 still exists, so the restored log is a different file
       // with the same beginning and can be known only by its content.
       d.write("BACKUP", kA);
       EXPECT_EQ(::remove(d.file("CALLER1").c_str()), 0);
       move(d, "BACKUP", "CALLER1");
       append(d, "CALLER1", kB);
       new_only(d, "CALLER1");
       return plain_totals({kA, kB});
     }},
    {"a plain run, then --new-only",
     [](const TempDir& d) -> std::optional<Totals> {
       d.write("QUILLBOX.DAT", kHeader);
       d.write("CALLER1", kA);
       EXPECT_EQ(run_in(d, {"CALLER1"}).status, 0);
       // Plain runs write marks too; without this one the next run would count kA a second time.
       EXPECT_TRUE(d.exists("QUILLBOX.MRK"));
       append(d, "CALLER1", kB);
       new_only(d, "CALLER1");
       return plain_totals({kA, kB});
     }},
    {"the BBS name edited",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       std::string store = d.read("QUILLBOX.DAT");
       // Only the three bytes of "BBS" are replaced, and the totals stay as they were. The marks
       // must still be accepted, and the run must keep the new name when it writes the store.
       store.replace(0, 3, "HILL TOP BBS");
       d.write("QUILLBOX.DAT", store);
       append(d, "CALLER1", kB);
       new_only(d, "CALLER1");
       EXPECT_TRUE(d.read("QUILLBOX.DAT").starts_with("HILL TOP BBS\r\n"));
       return plain_totals({kA, kB});
     }},
    {"the totals edited, then said to be right with --store-as-is",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // GAMES (4) is raised from 1 join to 5, so the totals no longer match what the last run
       // left.
       const std::string edited = kHeader + crlf({"GAMES (4)", " 5", " 0", "CHAT (5)", " 0", " 1"});
       d.write("QUILLBOX.DAT", edited);
       append(d, "CALLER1", kB);
       expect_refused(d, "QUILLBOX --new-only --store-as-is CALLER1 to count what is new.");
       RunResult run = run_in(d, {"--new-only", "--store-as-is", "CALLER1"});
       EXPECT_EQ(run.status, 0) << run.console;
       new_only(d, "CALLER1");  // the marks belong to it now: nothing is new
       // kB is added to the edited totals, giving GAMES (4) 5 + 1 = 6 joins. kA is not counted
       // again, as accepting the store does not discard the marks.
       return plain_totals({kB}, edited);
     }},
    {"a new period: QUILLBOX.DAT deleted, QUILLBOX.MRK kept",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       append(d, "CALLER1", kB);
       new_only(d, "CALLER1");
       // With the store gone its totals start from nothing, but the marks still say that kA and kB
       // were counted, so only kC and kD belong to the new period.
       EXPECT_EQ(::remove(d.file("QUILLBOX.DAT").c_str()), 0);
       d.write("CNAMES", testing::cnames_file({"Main"}));
       append(d, "CALLER1", kC);
       // A run that has to create the store asks for the BBS name, so answers must be supplied.
       RunOptions answers;
       answers.keyboard = "BBS\n\n";
       const std::string first = new_only(d, "CALLER1", answers);
       EXPECT_NE(first.find("File (QUILLBOX.DAT) not found, creating new one!"), std::string::npos);
       append(d, "CALLER1", kD);
       new_only(d, "CALLER1");
       return plain_totals({kC, kD});
     }},
    {"a plain run's mark is of the file it counted, rotated while it waited for the lock",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       append(d, "CALLER1", kB);
       StoreLock held;
       // The test holds the lock itself, so the plain run can read the log but cannot yet update
       // the store.
       EXPECT_TRUE(lock_store(held, d.path, 0).ok());
       int status = -1;
       std::thread plain([&] { status = run_in(d, {"CALLER1"}).status; });
       std::this_thread::sleep_for(std::chrono::seconds(1));  // step 1 is done; it waits
       move(d, "CALLER1", "CALLER1.OLD");
       // Three times kC is 174 bytes, more than the 118 of kA and kB. A mark taken from whatever
       // bears the name after the wait would therefore cover bytes of the new log that nobody
       // counted.
       d.write("CALLER1", kC + kC + kC);
       // The lock must be released before the join, since the thread is waiting for it. `status`
       // is read only after the join, when the thread can no longer write it.
       unlock_store(held);
       plain.join();
       EXPECT_EQ(status, 0);
       EXPECT_NE(new_only(d, "CALLER1.OLD").find("0 bytes were new"), std::string::npos);
       new_only(d, "CALLER1");
       // kA appears twice because the plain run counts the whole log again, including what
       // `counted_once` had already counted.
       return plain_totals({kA, kA, kB, kC, kC, kC});
     }},
    {"damage: one digit of a fingerprint changed",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       change_mark_line(d, 3, [](std::string& line) {
         // The line ends with a space, CALLER1 and CR LF, 10 characters, so this is the last but
         // one character of the field before the name. It depends on the length of that name.
         char& digit = line[line.size() - 12];
         // A 0 becomes 1 and anything else becomes 0, so the character is sure to change and
         // remains a digit.
         digit = digit == '0' ? '1' : '0';
       });
       expect_refused(d, "The mark file (QUILLBOX.MRK) cannot be trusted");
       return std::nullopt;
     }},
    {"damage: a count made one less",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       change_mark_line(d, 3, [](std::string& line) {
         // The search starts behind the first four characters and passes one more field; the count
         // lies between the next two spaces. A count of 60 would become 59, which still reads as a
         // proper number, so the format alone cannot give the change away.
         const std::size_t count = line.find(' ', 4) + 1;
         const std::size_t end = line.find(' ', count);
         const std::string less = std::to_string(std::stoull(line.substr(count, end - count)) - 1);
         line.replace(count, end - count, less);
       });
       expect_refused(d, "The mark file (QUILLBOX.MRK) cannot be trusted");
       return std::nullopt;
     }},
    {"damage: the newest mark line deleted",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // A second log gives the file two mark lines, so one still remains after the deletion and
       // every line left is whole.
       d.write("CALLER2", kB);
       new_only(d, "CALLER2");
       change_mark_line(d, 3, [](std::string& line) { line.clear(); });
       expect_refused(d, "The mark file (QUILLBOX.MRK) cannot be trusted");
       return std::nullopt;
     }},
    {"damage: a mark line added",
     [](const TempDir& d) -> std::optional<Totals> {
       counted_once(d);
       // The added line is an exact copy of a valid one, so nothing in the line itself is
       // malformed.
       change_mark_line(d, 3, [](std::string& line) { line += line; });
       expect_refused(d, "The mark file (QUILLBOX.MRK) cannot be trusted");
       return std::nullopt;
     }},
};

// A row that returns no totals has already made its checks. A mismatch is only an EXPECT, so the
// remaining rows still run.
TEST(LogIdentity, EveryHabitCountsEachLineOnce) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::optional<Totals> expected = row.run(dir);
    if (expected) {
      EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), *expected);
    }
  }
}

#ifndef _WIN32  // POSIX only: see tests/windows/left_out.txt
// Two nodes, each with its own log and a QUILLBOX.DAT linked to one shared
// store, as the man page sets them up: three rounds of both counting.
TEST(LogIdentity, NodesSharingAStoreShareItsMarks) {
  TempDir shared, node1, node2;
  shared.write("QUILLBOX.DAT", kHeader);
  for (const TempDir* node : {&node1, &node2}) {
    ASSERT_EQ(::symlink(shared.file("QUILLBOX.DAT").c_str(), node->file("QUILLBOX.DAT").c_str()),
              0);
    // Both logs start empty and receive their pieces in different orders, A B C and B C A. They
    // never begin alike, so neither can be taken for a copy of the other.
    node->write("CALLER1", "");
  }
  std::vector<std::string> all;
  const std::string pieces[] = {kA, kB, kC};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    append(node1, "CALLER1", pieces[round]);
    new_only(node1, "CALLER1");
    append(node2, "CALLER1", pieces[(round + 1) % 3]);
    new_only(node2, "CALLER1");
    all.push_back(pieces[round]);
    all.push_back(pieces[(round + 1) % 3]);
    // Checking after every round shows at which step the nodes' counts part from the plain ones.
    ASSERT_EQ(totals_of(shared.read("QUILLBOX.DAT")), plain_totals(all));
  }
  // The marks belong beside the real store, where both nodes find them; marks beside each node's
  // link would not be shared.
  EXPECT_TRUE(shared.exists("QUILLBOX.MRK"));
  EXPECT_FALSE(node1.exists("QUILLBOX.MRK"));
  EXPECT_FALSE(node2.exists("QUILLBOX.MRK"));
}
#endif  // _WIN32

// Marks of the older form, by name with a fingerprint of all the counted
// bytes and of the whole store, go on being followed and are written anew
// in the new form, other logs' marks too.
TEST(LogIdentity, MarksOfTheOlderFormAreReadAndWrittenAnew) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kHeader);
  dir.write("CALLER1", kA);
  dir.write("CALLER2", kB);
  // The store as the runs that made these marks left it.
  dir.write("LOG", kA + kB);
  // This plain run gives the store its true totals. It also leaves marks of its own, which the
  // file written below replaces.
  ASSERT_EQ(run_in(dir, {"LOG"}).status, 0);
  ASSERT_EQ(::remove(dir.file("LOG").c_str()), 0);
  const std::string store = dir.read("QUILLBOX.DAT");
  // Builds one older mark line: for kA it is LOG, 60, the fingerprint of those 60 bytes, and the
  // name.
  auto older_line = [](const std::string& bytes, const std::string& name) {
    return "LOG " + std::to_string(bytes.size()) + " " + fingerprint_text(fingerprint_of(bytes)) +
           " " + name + "\r\n";
  };
  // The STORE line must carry the fingerprint of exactly the bytes now in QUILLBOX.DAT, so the
  // store may not change between reading it and the next run.
  dir.write("QUILLBOX.MRK", "QUILLBOX MARKS 1\r\nSTORE " + fingerprint_text(fingerprint_of(store)) +
                                "\r\n" + older_line(kA, "CALLER1") + older_line(kB, "CALLER2") +
                                "STORE NONE\r\nEND\r\n");
  append(dir, "CALLER1", kC);
  new_only(dir, "CALLER1");
  const std::string marks = dir.read("QUILLBOX.MRK");
  EXPECT_TRUE(marks.starts_with("QUILLBOX MARKS 2\r\n")) << marks;
  // This run was over CALLER1 only, so CALLER2's mark must have been carried over into the new
  // form.
  EXPECT_NE(marks.find(" CALLER2\r\n"), std::string::npos) << marks;
  append(dir, "CALLER2", kD);
  // Only kD may be new here. Had the carried mark lost its meaning, kB would be counted twice and
  // the totals below would differ.
  new_only(dir, "caller2");
  EXPECT_EQ(totals_of(dir.read("QUILLBOX.DAT")), plain_totals({kA, kB, kC, kD}));
}

}  // namespace
}  // namespace quillbox
