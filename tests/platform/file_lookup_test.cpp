/*
 * Exercises the lookup functions against real files in temporary directories: finding a name,
 * choosing the path to write, following links and matching wildcards. Small wrappers make each
 * call and also expect the listing status to be good, so a test that uses them checks that the
 * directory was readable as well as the answer. The unreadable directory is the exception: there a
 * forked child calls the lookup itself and passes its verdict back as an exit status.
 */
#include "platform/file_lookup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "common/run_stop.h"
#include "platform/file_writer.h"
#include "support/harness.h"

namespace quillbox {
namespace {

// The lookups, where every directory can be read: each says so.
std::int16_t probe(const std::string& directory, const std::string& name) {
  // These wrappers return values, so they use EXPECT; the ASSERT macros return without a value and
  // compile only in void functions.
  Status listing;
  std::int16_t found = file_probe(directory, name, listing);
  EXPECT_TRUE(listing.ok()) << listing.path;
  return found;
}
std::optional<std::string> find(const std::string& directory, const std::string& name) {
  Status listing;
  std::optional<std::string> found = find_file(directory, name, listing);
  EXPECT_TRUE(listing.ok()) << listing.path;
  return found;
}
std::string writing_path(const std::string& directory, const std::string& name) {
  Status listing;
  std::string path = path_for_writing(directory, name, listing);
  EXPECT_TRUE(listing.ok()) << listing.path;
  return path;
}
// Two results are kept apart here: `listing` must be good even for a dangling link, whose ENOENT
// arrives in `target.error` and is left to the caller to check.
WriteTarget target_of(const std::string& directory, const std::string& name) {
  Status listing;
  WriteTarget target = write_target(directory, name, listing);
  EXPECT_TRUE(listing.ok()) << listing.path;
  return target;
}

TEST(FileProbe, WhatCountsAsAFile) {
  testing::TempDir dir;
  dir.write("CALLER1", "x");
  dir.write(".hidden", "x");
  dir.write("LOGS/NIGHT.LOG", "x");
  dir.write("QUILLBOX.DAT", "x");
  // A file with no write permission still counts as found.
  std::filesystem::permissions(dir.file("QUILLBOX.DAT"), std::filesystem::perms::owner_read);
  struct Case {
    const char* name;
    std::int16_t expected;
  };
  // -1 is found and 0 is not. LOGS/NIGHT.LOG is found by its path, but "*.LOG" gives 0 because a
  // wildcard does not descend into LOGS, and "L*" gives 0 because its one match is a directory.
  for (Case c :
       {Case{"CALLER1", -1}, Case{".hidden", -1}, Case{"QUILLBOX.DAT", -1}, Case{"LOGS", 0},
        Case{"LOGS/NIGHT.LOG", -1}, Case{"logs/night.log", -1}, Case{"NOPE/CALLER1", 0},
        Case{"", 0}, Case{"CALLER2", 0}, Case{"QUILLBOX.D?T", -1}, Case{"QUILL*", -1},
        Case{"*.LOG", 0}, Case{"L*", 0}, Case{"caller1", -1}, Case{"Caller1", -1}}) {
    EXPECT_EQ(probe(dir.path, c.name), c.expected) << c.name;
  }
  // The explicit length 9 keeps the NUL and the X after it. Cut at the NUL, the name would be
  // CALLER1 and would be found, so this case cannot go through the table's `const char*`.
  EXPECT_EQ(probe(dir.path, std::string("CALLER1\0X", 9)), 0);
  EXPECT_EQ(probe(dir.path, dir.file("CALLER1")), -1) << "absolute names stand alone";
}

TEST(FileProbe, ExactMatchFirstThenTheFirstCaseBlindOne) {
  testing::TempDir dir;
  dir.write("caller1", "small");
  dir.write("Caller1", "mixed");
  EXPECT_EQ(find(dir.path, "caller1"), dir.file("caller1"));
  EXPECT_EQ(find(dir.path, "CALLER1"), dir.file("Caller1")) << "byte order picks Caller1";
  // Written only now, so that the lookup above had no exact match and had to choose between two
  // case-blind ones.
  dir.write("CALLER1", "exact");
  EXPECT_EQ(find(dir.path, "CALLER1"), dir.file("CALLER1"));
}

TEST(FileProbe, WritingGoesToTheEntryThatExists) {
  testing::TempDir dir;
  dir.write("quillbox.dat", "old");
  EXPECT_EQ(writing_path(dir.path, "QUILLBOX.DAT"), dir.file("quillbox.dat"));
  EXPECT_EQ(writing_path(dir.path, "QUILLBOX.TXT"), dir.file("QUILLBOX.TXT"));
  std::filesystem::create_directory(dir.file("Bbs"));
  // The directory part is matched without case too, while the missing last part keeps the letters
  // given.
  EXPECT_EQ(writing_path(dir.path, "BBS/CNAMES"), dir.file("Bbs/CNAMES"));
}

// A program file that is a symbolic link is written at the file the link
// finally names, so that the link stays a link.
TEST(FileProbe, WritingFollowsSymbolicLinksToTheFileTheyName) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  dir.write("shared/STORE", "x");
  dir.write("bbs/PLAIN", "x");
  fs::create_directory(dir.file("bbs/SUB"));
  // A relative link is resolved from the directory that holds it, here bbs, not from the working
  // directory.
  ASSERT_EQ(::symlink("../shared/STORE", dir.file("bbs/REL").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("shared/STORE").c_str(), dir.file("bbs/ABS").c_str()), 0);
  ASSERT_EQ(::symlink("REL", dir.file("bbs/CHAIN").c_str()), 0);
  ASSERT_EQ(::symlink("../shared/STORE", dir.file("bbs/quillbox.dat").c_str()), 0);
  ASSERT_EQ(::symlink("SUB", dir.file("bbs/TODIR").c_str()), 0);
  ASSERT_EQ(::symlink("../shared/NONE", dir.file("bbs/DANGLING").c_str()), 0);
  ASSERT_EQ(::symlink("DANGLING", dir.file("bbs/TODANGLING").c_str()), 0);
  ASSERT_EQ(::symlink("LOOP", dir.file("bbs/LOOP").c_str()), 0);
  const std::string bbs = dir.file("bbs");
  struct Case {
    const char* name;
    std::string path;
    // The entry in bbs that is a link, in the letters on the disk; empty when the name is no link.
    const char* link;
    int error;
  };
  for (const Case& c :
       {Case{"PLAIN", dir.file("bbs/PLAIN"), "", 0}, Case{"NEW", dir.file("bbs/NEW"), "", 0},
        Case{"REL", dir.file("shared/STORE"), "REL", 0},
        Case{"ABS", dir.file("shared/STORE"), "ABS", 0},
        Case{"CHAIN", dir.file("shared/STORE"), "CHAIN", 0},
        Case{"QUILLBOX.DAT", dir.file("shared/STORE"), "quillbox.dat", 0},
        Case{"TODIR", dir.file("bbs/SUB"), "TODIR", 0},
        Case{"dangling", dir.file("shared/NONE"), "DANGLING", ENOENT},
        Case{"TODANGLING", dir.file("shared/NONE"), "TODANGLING", ENOENT},
        Case{"LOOP", "", "LOOP", ELOOP}}) {
    WriteTarget target = target_of(bbs, c.name);
    EXPECT_EQ(target.error, c.error) << c.name;
    // LOOP names itself and so has no final file: its empty path skips this check. The weakly
    // canonical form removes ".." and, unlike the strict one, accepts NONE, which does not exist.
    if (!c.path.empty()) {
      EXPECT_EQ(fs::weakly_canonical(target.path), fs::weakly_canonical(c.path)) << c.name;
    }
    EXPECT_EQ(target.link, *c.link == '\0' ? std::string() : bbs + "/" + c.link) << c.name;
  }
}

TEST(FileProbe, DosBackslashesSeparateDirectories) {
  testing::TempDir dir;
  dir.write("CNAMES", "x");
  dir.write("Bbs/cnames", "x");
  std::string root_relative = dir.file("CNAMES");
  // Turns the whole absolute path to backslashes, to show that such a name is still taken as
  // absolute.
  for (char& c : root_relative) {
    if (c == '/') c = '\\';
  }
  struct Case {
    std::string name;
    std::int16_t expected;
  };
  for (const Case& c :
       {Case{".\\CNAMES", -1}, Case{"BBS\\CNAMES", -1}, Case{"bbs\\cnames", -1}, Case{"BBS\\", 0},
        Case{"NOPE\\CNAMES", 0}, Case{"BBS\\C*", -1}, Case{root_relative, -1}}) {
    EXPECT_EQ(probe(dir.path, c.name), c.expected) << c.name;
  }
  EXPECT_EQ(find(dir.path, "BBS\\CNAMES"), dir.file("Bbs/cnames"));
  EXPECT_EQ(writing_path(dir.path, "BBS\\NEW"), dir.file("Bbs/NEW"));
}

// The exit status of `body` run in a child process that may not read `dir`:
// its mode is write and search only, which binds its non-root owner too; a
// root process first gives `dir` to the unprivileged user "nobody" (65534)
// and becomes that user. Afterwards `dir` is its owner's and readable again.
int status_where_unreadable(const testing::TempDir& dir, const std::function<int()>& body) {
  namespace fs = std::filesystem;
  // Permission bits do not hold root back, so as root the test would read the directory
  // regardless.
  const bool root = ::geteuid() == 0;
  fs::permissions(dir.path, fs::perms::owner_write | fs::perms::owner_exec);
  if (root && ::chown(dir.path.c_str(), 65534, 65534) != 0) return -2;
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: after setuid the process no longer has the right to change it. The
    // child leaves by _exit, so it neither runs the parent's exit handlers nor flushes its copied
    // buffers; 125 matches no expected status.
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    ::_exit(body());
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  if (root) (void)::chown(dir.path.c_str(), 0, 0);
  fs::permissions(dir.path, fs::perms::owner_all);
  // -1 means the child was ended by a signal, which no case expects.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Where a listing is needed and the directory cannot be read, the run stops
// (74) rather than taking the directory for empty: the file may be there.
TEST(FileProbe, ADirectoryThatCannotBeReadIsReportedNotTakenForEmpty) {
  testing::TempDir dir;
  dir.write("CALLER1", "x");
  dir.write(".QUILLBOX.DAT.99999.1.tmp", "x");
  const std::string path = dir.path;
  // 0: found; 1: not found, all listed; 74: the directory reported unreadable.
  auto outcome = [&](const std::string& name) {
    // Calls find_file directly, since a failed EXPECT in the child would not reach the parent's
    // test result. 2 marks a listing error with the wrong code or path, or one that came with a
    // file.
    Status listing;
    std::optional<std::string> found = find_file(path, name, listing);
    if (!listing.ok()) {
      return listing.code == StatusCode::kList && listing.path == path && !found ? 74 : 2;
    }
    return found ? 0 : 1;
  };
  struct Case {
    const char* what;
    std::function<int()> body;
    int expected;
  };
  // Search permission alone lets a file be reached by its exact name, so only that case succeeds;
  // the others need the names listed.
  for (const Case& c :
       {Case{"the exact name needs no listing", [&] { return outcome("CALLER1"); }, 0},
        Case{"a case-blind name", [&] { return outcome("caller1"); }, kExitIoError},
        Case{"a wildcard", [&] { return outcome("CALL*"); }, kExitIoError},
        Case{"clearing a killed run's files",
             [&] {
               Status cleared = remove_stale_temp_files(path);
               return cleared.code == StatusCode::kList && cleared.path == path ? 74 : 1;
             },
             kExitIoError},
        Case{"a whole run on a log named in small letters",
             [&] {
               testing::RunResult run = testing::run_in(dir, {"caller1"});
               bool said = run.console.find("Cannot read the directory (" + path + "): ") !=
                           std::string::npos;
               return said ? run.status : 1;
             },
             kExitIoError}}) {
    EXPECT_EQ(status_where_unreadable(dir, c.body), c.expected) << c.what;
  }
  // Looked at once the directory is readable again: the failed clearing left the file where it
  // was.
  EXPECT_TRUE(dir.exists(".QUILLBOX.DAT.99999.1.tmp"));
  EXPECT_EQ(find(dir.path, "NOPE/CALLER1"), std::nullopt) << "a missing directory stays missing";
}

TEST(FileProbe, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // "Q*X.*T" fits QUILLBOX.DAT with the stars taking "UILLBO" and "DA". A "?" takes exactly one
  // character, so "A?C" refuses "AC".
  for (Case c :
       {Case{"*", "ANY", true}, Case{"A?C", "abc", true}, Case{"A?C", "AC", false},
        Case{"*.DAT", "quillbox.dat", true}, Case{"*.DAT", "QUILLBOX.TXT", false},
        Case{"Q*X.*T", "QUILLBOX.DAT", true}, Case{"", "", true}, Case{"**a", "bba", true}}) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
}  // namespace quillbox
