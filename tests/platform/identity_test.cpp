// Taking on another user's identity for good, as a run by root does in a
// directory of that user's: tried in a child process, since it cannot be
// undone.
#include "platform/identity.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "support/harness.h"

namespace quillbox {
namespace {

// What the child found, one bit each, so the parent can say which failed.
enum Check {
  kBecame = 1,       // os_become_user() said it took
  kUser = 2,         // real and effective user
  kGroup = 4,        // real and effective group
  kNoRootGroup = 8,  // root's group 0 is not among its groups any more
  kForGood = 16,     // root cannot be taken back
};

int checks_as(uid_t uid, gid_t gid) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int found = 0;
    if (os_become_user(uid, gid)) found |= kBecame;
    if (::getuid() == uid && ::geteuid() == uid) found |= kUser;
    if (::getgid() == gid && ::getegid() == gid) found |= kGroup;
    std::vector<gid_t> groups(256);
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    bool root_group = n < 0;
    for (int i = 0; i < n; ++i) root_group = root_group || groups[i] == 0;
    if (!root_group) found |= kNoRootGroup;
    if (::setuid(0) != 0 && ::seteuid(0) != 0) found |= kForGood;
    ::_exit(found);
  }
  int raw = 0;
  if (pid < 0 || ::waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw)) return -1;
  return WEXITSTATUS(raw);
}

TEST(BecomeUser, GroupsGroupAndUserAllChangeForGood) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can become another user";
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "this test needs the user nobody (Debian: part of base-passwd)";
  const int all = kBecame | kUser | kGroup | kNoRootGroup | kForGood;
  EXPECT_EQ(checks_as(nobody->pw_uid, nobody->pw_gid), all);
  // A user no account has: the group given stands for its groups.
  EXPECT_EQ(checks_as(4242, 4243), all);
}

TEST(DirectoryWriters, OthersAreAnyOwnerButRootAndAnyGroupOrOtherWriteBit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the directories are given away";
  struct Case {
    uid_t owner;
    mode_t mode;
    bool others;
  };
  for (const Case c : {Case{0, 0755, false}, Case{0, 0700, false}, Case{0, 0775, true},
                       Case{0, 0757, true}, Case{0, 01777, true}, Case{4242, 0700, true}}) {
    testing::TempDir dir;
    ASSERT_EQ(::chown(dir.path.c_str(), c.owner, 0), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), c.mode), 0);
    DirectoryWriters writers;
    ASSERT_TRUE(os_directory_writers(dir.path, writers));
    EXPECT_EQ(writers.others, c.others) << c.owner << " " << std::oct << c.mode;
    EXPECT_EQ(writers.owner, c.owner);
  }
}

}  // namespace
}  // namespace quillbox
