// What a user who can write the BBS directory may put where the program's
// files belong, or do to them while a run goes on: the run neither reads
// nor writes anything else on their account.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <streambuf>
#include <thread>

#include "common/run_stop.h"
#include "platform/file_writer.h"
#include "store/mark_file.h"
#include "support/harness.h"
#include "support/pty_run.h"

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

// A pipe or a device where a program file belongs, or a device as the
// callers log: refused by name and kind before anything is written, where
// the run used to wait for ever holding the lock, read for ever, or put a
// report in the device's place. The device is a node of /dev/zero's kind
// made for the test, never the system's own. Each run is the built
// program's, killed if it is silent for five seconds.
TEST(HostileFiles, ProgramFilesAreRegularFilesAndALogIsNoDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the test makes a device node";
  TempDir devices;
  const std::string zero = devices.file("ZERO");
  ASSERT_EQ(::mknod(zero.c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0) << zero;
  struct Case {
    const char* name;  // what is put in place
    bool fifo;         // a named pipe, else a link to the device
    std::vector<std::string> arguments;
    bool first_run;
    std::string says;
  };
  const std::string pipe = " is a named pipe, not a regular file, so it is refused.\n";
  const std::string device = " is a character device, not a regular file, so it is refused.\n";
  const Case cases[] = {
      {"QUILLBOX.DAT", true, {"LOG"}, false, "(QUILLBOX.DAT)" + pipe},
      {"QUILLBOX.DAT", true, {"--new-only", "LOG"}, false, "(QUILLBOX.DAT)" + pipe},
      {"QUILLBOX.MRK", true, {"--new-only", "LOG"}, false, "(QUILLBOX.MRK)" + pipe},
      {"QUILLBOX.MRK", false, {"--new-only", "LOG"}, false, "(QUILLBOX.MRK)" + device},
      {"QUILLBOX.TXT", true, {"LOG"}, false, "(QUILLBOX.TXT)" + pipe},
      {"QUILLBOX.ANS", false, {"LOG"}, false, "(QUILLBOX.ANS)" + device},
      {"LOG", false, {"LOG"}, false, "(LOG)" + device},
      {"CNAMES", false, {"LOG"}, true, "(./CNAMES)" + device},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fifo ? " a pipe" : " a device") + " with " +
                 c.arguments.front());
    TempDir dir;
    dir.write("LOG", kLog);
    if (!c.first_run) dir.write("QUILLBOX.DAT", kStore);
    ::unlink(dir.file(c.name).c_str());
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(dir.file(c.name).c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(zero.c_str(), dir.file(c.name).c_str()), 0);
    }
    testing::PtyOptions options;
    options.output_to_pipe = true;
    options.keyboard = c.first_run ? "BBS\n\n" : "";
    options.timeout_ms = 5000;
    const testing::PtyResult run = testing::run_on_pty(dir, c.arguments, options);
    EXPECT_FALSE(run.timed_out) << run.output;
    EXPECT_TRUE(run.exited && run.status == kExitIoError) << run.status << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    if (!c.first_run && std::string(c.name) != "QUILLBOX.DAT") {
      EXPECT_EQ(dir.read("QUILLBOX.DAT"), kStore);
    }
    for (const char* report : {"QUILLBOX.TXT", "QUILLBOX.ANS"}) {
      if (report != std::string(c.name)) {
        EXPECT_FALSE(dir.exists(report)) << report;
      }
    }
    testing::expect_no_temp_files(dir);
    struct stat st {};
    EXPECT_TRUE(::stat(zero.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << "the device was replaced";
  }
}

// A callers log may still be a pipe, named or not: the run waits for its
// writer and counts what comes.
TEST(HostileFiles, ALogThatIsANamedPipeIsStillCounted) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStore);
  ASSERT_EQ(::mkfifo(dir.file("LOG").c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(dir.file("LOG").c_str(), O_WRONLY);
    if (fd < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the run waits for it
    (void)!::write(fd, kLog.data(), kLog.size());
    ::close(fd);
  });
  const testing::RunResult run = testing::run_in(dir, {"LOG"});
  writer.join();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(dir.read("QUILLBOX.DAT").find("GAMES (4)\r\n 2\r\n"), std::string::npos)
      << dir.read("QUILLBOX.DAT");
}

// A mark file larger than the format can hold is no mark file: it is not
// read at all (a sparse one here), and --new-only says so and stops.
TEST(HostileFiles, AMarkFileTooLargeForItsFormatIsRefusedUnread) {
  TempDir dir;
  dir.write("QUILLBOX.DAT", kStore);
  dir.write("LOG", kLog);
  dir.write("QUILLBOX.MRK", "");
  ASSERT_EQ(::truncate(dir.file("QUILLBOX.MRK").c_str(), static_cast<off_t>(kMaxMarkFileBytes) + 1),
            0);
  const testing::RunResult run = testing::run_in(dir, {"--new-only", "LOG"});
  EXPECT_EQ(run.status, kExitDataError) << run.console;
  EXPECT_NE(run.console.find("The mark file (QUILLBOX.MRK) is larger than a mark file can be ("),
            std::string::npos)
      << run.console;
  EXPECT_EQ(dir.read("QUILLBOX.DAT"), kStore);
}

}  // namespace
}  // namespace quillbox
