// Test support: temporary BBS directories and whole runs in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/run.h"

namespace quillbox::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return path + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Entries, sorted; not Windows' lock file QUILLBOX.LCK, which stays.
  std::vector<std::string> names() const;
};

// A file that opens for reading but whose first read fails with EIO: the
// process's own memory, unmapped at offset 0. Needs Linux with /proc mounted.
inline constexpr char kUnreadableFile[] = "/proc/self/mem";

struct RunResult {
  int status = -1;
  std::string console;  // everything written to the console
};

struct RunOptions {
  std::string keyboard;  // the answers typed at the prompts
  CalendarDate today{1992, 3, 14};
  bool colour = false;
  bool bell = true;  // beep as on a terminal
  bool echo_answers = true;
  FaultPlan* faults = nullptr;  // faults for the file writer
  int lock_wait_ms = 60000;     // how long to wait for another run
  // Where the console goes as the run writes it, for a test that acts on
  // what the run has said so far; RunResult::console is then empty.
  std::ostream* console = nullptr;
};

// Runs the whole program in `dir` with the given arguments.
RunResult run_in(const TempDir& dir, const std::vector<std::string>& arguments,
                 const RunOptions& options = {});

// `name` put behind `directory` with the separator the program adds there:
// "/" on POSIX, "\\" on Windows.
std::string joined(const std::string& directory, const std::string& name);

// The fixed banner lines a run prints before anything else.
std::string banner_text();

// The lines steps 3 to 5 of a run that ends normally print, the callers log
// shown as `log_name`.
std::string steps_3_to_5_text(const std::string& log_name);

// Text lines joined with CR LF after each, as the program writes its files.
std::string crlf(const std::vector<std::string>& lines);

// A CNAMES file: one 33-line record per name line, the other 32 lines empty.
std::string cnames_file(const std::vector<std::string>& name_lines);

// Fails the test for every temporary file of the writer left in `dir`.
void expect_no_temp_files(const TempDir& dir);

}  // namespace quillbox::testing

namespace quillbox::testing {

// True while `fd` is an open descriptor of this process.
bool descriptor_is_open(int fd);

// Runs the built quillbox binary in `dir` with `arguments` (each passed as one
// argument), standard input from `keyboard`, and returns its exit status and
// standard output. Extra environment assignments ("NAME=value") may be given.
RunResult run_binary(const TempDir& dir, const std::vector<std::string>& arguments,
                     const std::string& keyboard = "",
                     const std::vector<std::string>& environment = {});

}  // namespace quillbox::testing
