// A run by root (from cron, say) in a BBS directory that belongs to the BBS
// user: whatever that user puts where a program file belongs, the run can
// do nothing with it that the user could not do themselves. The built
// program runs in a child process, since the run changes its identity for
// good; the user is "nobody", or a user id no account has.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "support/child_run.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::run_binary;
using testing::TempDir;

const std::string kStore = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 0"});
const std::string kLog = crlf({"GAMES (4) CONFERENCE JOINED"});
// Root's files: a secret that reads as a store and as a log, one that reads
// as a CNAMES, and one that anyone may read, which reads as a store.
const std::string kSecret =
    crlf({"SECRET ONE", "SECRET TWO", "SECRET (3) CONFERENCE JOINED", " 9", " 9"});
const std::string kSecretNames = testing::cnames_file({"SKIPPED", "SECRET NAME"});
const std::string kVictim = crlf({"VICTIM", "MARCH 7, 1992"});

struct User {
  uid_t uid;
  gid_t gid;
};

// The user nobody, or nullopt when the system has none.
std::optional<User> nobody() {
  const struct passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return User{entry->pw_uid, entry->pw_gid};
}

struct Owned {
  uid_t uid;
  mode_t mode;
};

Owned owned(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_mode & 07777};
}

void give(const std::string& path, User user, mode_t mode) {
  ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path;
  if (mode != 0) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
}

// A BBS directory of `user`'s with a store and a log of theirs, and beside
// it a directory of root's with a file anyone may read and a secret.
struct Scene {
  User user;
  TempDir bbs;
  TempDir system;

  explicit Scene(User u) : user(u) {
    bbs.write("QUILLBOX.DAT", kStore);
    bbs.write("LOG", kLog);
    system.write("VICTIM", kVictim);
    system.write("SECRET", kSecret);
    system.write("NAMES", kSecretNames);
    ::chmod(system.file("VICTIM").c_str(), 0644);
    ::chmod(system.file("SECRET").c_str(), 0600);
    ::chmod(system.file("NAMES").c_str(), 0600);
    give(bbs.path, user, 0755);
    give(bbs.file("QUILLBOX.DAT"), user, 0644);
    give(bbs.file("LOG"), user, 0644);
  }

  // The user's symbolic link `name` in the BBS directory, to `to`.
  void link(const std::string& name, const std::string& to) {
    ::unlink(bbs.file(name).c_str());
    ASSERT_EQ(::symlink(to.c_str(), bbs.file(name).c_str()), 0) << name;
    give(bbs.file(name), user, 0);
  }
};

#define NEED_ROOT_AND_NOBODY()                                                      \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the run under test is root's"; \
  const std::optional<User> user = nobody();                                        \
  ASSERT_TRUE(user) << "this test needs the user nobody (Debian: part of base-passwd)"

// A program file that is the BBS user's link to a root file: the run,
// acting as that user, may neither replace the file nor read it into a
// report the user can read.
TEST(RootRun, TheBbsUsersLinksReachOnlyWhatTheUserMayReach) {
  NEED_ROOT_AND_NOBODY();
  struct Case {
    const char* name;  // the file made a link
    const char* to;    // a file of root's
    std::vector<std::string> arguments;
    std::string keyboard;  // answers of a first run
    bool without_store;    // a first run
    int status;
    std::string says;
  };
  const std::string denied = ": Permission denied.";
  const Case cases[] = {
      {"QUILLBOX.TXT",
       "VICTIM",
       {"LOG"},
       "",
       false,
       kExitCantCreate,
       "Cannot create a file for the new (QUILLBOX.TXT)" + denied},
      {"QUILLBOX.ANS",
       "VICTIM",
       {"LOG"},
       "",
       false,
       kExitCantCreate,
       "Cannot create a file for the new (QUILLBOX.ANS)" + denied},
      {"QUILLBOX.DAT",
       "VICTIM",
       {"LOG"},
       "",
       false,
       kExitCantCreate,
       "Cannot create a file for the new (QUILLBOX.DAT)" + denied},
      {"QUILLBOX.MRK",
       "VICTIM",
       {"LOG"},
       "",
       false,
       kExitCantCreate,
       "Cannot create a file for the new (QUILLBOX.MRK)" + denied},
      {"QUILLBOX.DAT",
       "SECRET",
       {"LOG"},
       "",
       false,
       kExitIoError,
       "Cannot open (QUILLBOX.DAT)" + denied},
      {"CNAMES", "NAMES", {"LOG"}, "BBS\n\n", true, kExitIoError, "Permission denied"},
      {"LOG", "SECRET", {"LOG"}, "", false, kExitIoError, "Cannot open (LOG)" + denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.to + " with " + c.arguments.front());
    Scene scene(*user);
    if (c.without_store) ::unlink(scene.bbs.file("QUILLBOX.DAT").c_str());
    const std::string to = scene.system.file(c.to);
    scene.link(c.name, to);
    const auto before = owned(to);
    const testing::RunResult run = run_binary(scene.bbs, c.arguments, c.keyboard);
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_NE(run.console.find(c.says), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("SECRET"), std::string::npos) << run.console;
    for (const char* report : {"QUILLBOX.TXT", "QUILLBOX.ANS"}) {
      EXPECT_EQ(scene.bbs.read(report).find("SECRET"), std::string::npos) << report;
    }
    EXPECT_EQ(scene.system.read("VICTIM"), kVictim);
    EXPECT_EQ(scene.system.read("SECRET"), kSecret);
    EXPECT_EQ(scene.system.read("NAMES"), kSecretNames);
    const auto after = owned(to);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.mode, before.mode);
    testing::expect_no_temp_files(scene.system);
  }
}

// Where the user's files are only theirs, the run does its work as that
// user: the files it makes are theirs.
TEST(RootRun, InTheBbsUsersDirectoryTheRunIsThatUser) {
  NEED_ROOT_AND_NOBODY();
  // nobody, and a user id that no account has (its groups: the directory's).
  for (const User u : {*user, User{4242, 4243}}) {
    SCOPED_TRACE("user " + std::to_string(u.uid));
    Scene scene(u);
    const testing::RunResult run = run_binary(scene.bbs, {"LOG"});
    ASSERT_EQ(run.status, 0) << run.console;
    for (const char* name : {"QUILLBOX.DAT", "QUILLBOX.TXT", "QUILLBOX.ANS"}) {
      struct stat st {};
      ASSERT_EQ(::stat(scene.bbs.file(name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_uid, u.uid) << name;
      EXPECT_EQ(st.st_gid, u.gid) << name;
    }
  }
}

// Directories whose writers cannot all be trusted as one user: the run
// refuses before it opens anything, and says the two ways out.
TEST(RootRun, DirectoriesOfDifferentUsersOrRootsOpenToOthersAreRefused) {
  NEED_ROOT_AND_NOBODY();
  {
    SCOPED_TRACE("root's directory that others can write");
    TempDir bbs;
    bbs.write("QUILLBOX.DAT", kStore);
    bbs.write("LOG", kLog);
    ASSERT_EQ(::chmod(bbs.path.c_str(), 01777), 0);
    const testing::RunResult run = run_binary(bbs, {"LOG"});
    EXPECT_EQ(run.status, kExitNoPermission) << run.console;
    EXPECT_NE(run.console.find("QUILLBOX will not run as root here: (.) belongs to root and "
                               "others can write it.\nRun it as the BBS user, or make (.) "
                               "writable by its owner only.\n"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(bbs.read("QUILLBOX.DAT"), kStore);
    EXPECT_FALSE(bbs.exists("QUILLBOX.TXT"));
  }
  {
    SCOPED_TRACE("a store shared in a directory of another user's");
    Scene scene(*user);
    TempDir shared;
    shared.write("QUILLBOX.DAT", kStore);
    give(shared.path, User{4242, 4242}, 0755);
    give(shared.file("QUILLBOX.DAT"), User{4242, 4242}, 0644);
    scene.link("QUILLBOX.DAT", shared.file("QUILLBOX.DAT"));
    const testing::RunResult run = run_binary(scene.bbs, {"LOG"});
    EXPECT_EQ(run.status, kExitNoPermission) << run.console;
    EXPECT_NE(run.console.find("QUILLBOX will not run as root here: (.) and (" + shared.path +
                               ") can be written by different users.\nRun it as the BBS "
                               "user, or make (" +
                               shared.path + ") writable by its owner only.\n"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(shared.read("QUILLBOX.DAT"), kStore);
    EXPECT_FALSE(scene.bbs.exists("QUILLBOX.TXT"));
  }
}

}  // namespace
}  // namespace quillbox
