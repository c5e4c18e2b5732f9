/*
 * Gives tests throwaway directories and two ways to run the program in them: in-process through
 * run_quillbox(), with string streams and a fixed date, or as the built binary through the shell.
 * Both return a RunResult. A test usually writes its input files, runs, then compares the console
 * and the files read back with text from the builders here; the directory goes when its TempDir
 * leaves scope.
 */
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/file_writer.h"
#include "platform/os.h"
#include "platform/store_lock.h"

namespace fs = std::filesystem;

namespace quillbox::testing {

TempDir::TempDir() {
  // One generator serves all directories of the process; its random seed makes names from test
  // programs running side by side unlikely to meet.
  static std::mt19937_64 rng{std::random_device{}()};
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("quillbox-test-" + std::to_string(rng()));
    std::error_code ec;
    // True only when this call made the directory, so a name already taken leads to another number
    // and never to a shared directory.
    if (fs::create_directory(candidate, ec)) {
      // Whatever the umask: a directory that others can write is one where
      // a run by root acts as its owner or refuses.
      fs::permissions(candidate, fs::perms(0755), ec);
      path = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  // Errors are collected here because an exception leaving a destructor would end the whole test
  // program.
  std::error_code ec;
  // Make everything writable again so that read-only test directories go too.
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before the iterator steps on, so a directory closed to its owner can be
    // opened when the walk descends into it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The walk yields what is below path but not path itself, which must be writable for its entries
  // to be deleted.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path) / name;
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE needs a function returning void and leaves only this function; the calling test
  // goes on, marked as failed.
  ASSERT_TRUE(out.good()) << "cannot write " << p;
}

// A file that cannot be opened reads as an empty string, so use exists() to tell a missing file
// from an empty one.
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(fs::path(path) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ec;
  return fs::exists(fs::path(path) / name, ec);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(path)) {
    std::string name = entry.path().filename().string();
    if (name != kStoreLockFileName) result.push_back(name);  // Windows' lock file stays by design
  }
  std::sort(result.begin(), result.end());
  return result;
}

RunResult run_in(const TempDir& dir, const std::vector<std::string>& arguments,
                 const RunOptions& options) {
  std::ostringstream console;
  std::istringstream keyboard(options.keyboard);
  RunEnv env;
  env.console = options.console != nullptr ? options.console : &console;
  env.colour = options.colour;
  env.bell = options.bell;
  env.keyboard = &keyboard;
  env.echo_answers = options.echo_answers;
  // With the date fixed, output that shows it is the same on every day the tests run.
  env.clock.fixed = true;
  env.clock.date = options.today;
  env.directory = dir.path;
  env.faults = options.faults;
  env.lock_wait_ms = options.lock_wait_ms;
  RunResult result;
  result.status = run_quillbox(arguments, env);
  result.console = console.str();
  return result;
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory + os_separator() + name;
}

std::string banner_text() {
  return "Quillbox v1.1b\n"
         "\n"
         "Counts conference joins and messages left in a BBS callers log,\n"
         "keeps the running totals and writes the conference activity report.\n"
         "\n";
}

std::string steps_3_to_5_text(const std::string& log_name) {
  return "  3. Writing Updated Information to (QUILLBOX.DAT).\n"
         "  4. Writing output file (QUILLBOX.TXT) & (QUILLBOX.ANS).\n"
         "  5. You should now delete (" +
         log_name +
         ") to prevent this information\n"
         "     from being re-calculated next time you run QUILLBOX!\n"
         "\n"
         "Program Completed!\n";
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::string cnames_file(const std::vector<std::string>& name_lines) {
  std::vector<std::string> lines;
  for (const std::string& name : name_lines) {
    lines.push_back(name);
    for (int i = 1; i < 33; ++i) lines.push_back("");
  }
  return crlf(lines);
}

void expect_no_temp_files(const TempDir& dir) {
  for (const std::string& name : dir.names()) EXPECT_FALSE(is_temp_file_name(name)) << name;
}

}  // namespace quillbox::testing

#ifdef _WIN32
#include <io.h>

namespace quillbox::testing {

bool descriptor_is_open(int fd) { return ::_get_osfhandle(fd) != -1; }

}  // namespace quillbox::testing
#else
#include <fcntl.h>
#include <sys/wait.h>

namespace quillbox::testing {

// F_GETFD only reads the descriptor's flags, so asking changes nothing.
bool descriptor_is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace quillbox::testing

namespace quillbox::testing {
namespace {

// Inside single quotes the shell treats no character specially except the quote itself, which is
// written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace

RunResult run_binary(const TempDir& dir, const std::vector<std::string>& arguments,
                     const std::string& keyboard, const std::vector<std::string>& environment) {
  // A directory of its own keeps the redirected input and output out of dir, where they would show
  // up in names() and snapshots.
  TempDir io;
  io.write("stdin", keyboard);
  std::string command = "cd " + shell_quote(dir.path) + " && env -u NO_COLOR";
  // Assignments follow the -u option, so a caller can still set NO_COLOR on purpose.
  for (const auto& assignment : environment) command += " " + shell_quote(assignment);
  command += " " + shell_quote(QUILLBOX_BINARY);
  for (const auto& a : arguments) command += " " + shell_quote(a);
  command += " <" + shell_quote(io.file("stdin")) + " >" + shell_quote(io.file("stdout"));
  int raw = std::system(command.c_str());
  RunResult result;
  // std::system() returns a wait status, not an exit code; -1 stands for a shell that did not exit
  // normally.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.console = io.read("stdout");
  return result;
}

}  // namespace quillbox::testing
#endif
