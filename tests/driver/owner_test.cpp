// A run by another user (root from cron, say) leaves the files it replaces
// with the owner, group and mode they had, so the BBS user's next run can
// still read and replace them.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::run_in;
using testing::TempDir;

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Owner&) const = default;
};

Owner owner_of(const TempDir& dir, const char* name) {
  struct stat st {};
  EXPECT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

void set_owner(const TempDir& dir, const char* name, Owner owner) {
  ASSERT_EQ(::chown(dir.file(name).c_str(), owner.uid, owner.gid), 0) << name;
  ASSERT_EQ(::chmod(dir.file(name).c_str(), owner.mode), 0) << name;
}

// Runs the program in `dir` as the user `uid` and group `gid` (root: as
// the test runs), in a child process, since a run by root in a directory of
// another user's takes on that user's identity for good; its exit status,
// or -1.
int run_as(uid_t uid, gid_t gid, const TempDir& dir, const std::string& log) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(120);
    }
    ::_exit(run_in(dir, {log}).status);
  }
  int wstatus = 0;
  if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return -1;
  return WEXITSTATUS(wstatus);
}

TEST(FileOwner, AReplacedFileKeepsItsOwnerGroupAndModeAndItsUserCanRunAgain) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: gives the files to the user nobody and runs as that user";
  }
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "this test needs the user nobody";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;

  TempDir dir;
  ASSERT_EQ(::chown(dir.path.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  dir.write("LOG", crlf({"GAMES (4) CONFERENCE JOINED"}));
  dir.write("QUILLBOX.DAT", crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 0"}));
  dir.write("QUILLBOX.TXT", "old");
  dir.write("QUILLBOX.ANS", "old");
  const Owner store{uid, gid, 0600}, text{uid, gid, 0640}, ansi{uid, gid, 0604};
  set_owner(dir, "QUILLBOX.DAT", store);
  set_owner(dir, "QUILLBOX.TXT", text);
  set_owner(dir, "QUILLBOX.ANS", ansi);

  ASSERT_EQ(run_as(0, 0, dir, "LOG"), 0);
  EXPECT_EQ(owner_of(dir, "QUILLBOX.DAT"), store);
  EXPECT_EQ(owner_of(dir, "QUILLBOX.TXT"), text);
  EXPECT_EQ(owner_of(dir, "QUILLBOX.ANS"), ansi);

  // The BBS user's own run reads and replaces them. A file it may not give
  // back to its owner (root's, here) is replaced all the same, as its own.
  set_owner(dir, "QUILLBOX.ANS", Owner{0, 0, 0644});
  ASSERT_EQ(run_as(uid, gid, dir, "LOG"), 0);
  EXPECT_NE(dir.read("QUILLBOX.DAT").find("GAMES (4)\r\n 3\r\n"), std::string::npos)
      << dir.read("QUILLBOX.DAT");
  EXPECT_EQ(owner_of(dir, "QUILLBOX.DAT"), store);
  EXPECT_EQ(owner_of(dir, "QUILLBOX.TXT"), text);
  EXPECT_EQ(owner_of(dir, "QUILLBOX.ANS"), (Owner{uid, gid, 0644}));
  testing::expect_no_temp_files(dir);
}

}  // namespace
}  // namespace quillbox
