/*
 * Runs the quillbox binary as a child process with a chosen standard input and output, collects
 * what it prints and reports how it ended. start_child hands back the process and the read end of
 * its pipe, read_child_until may then wait for expected text, and finish_child must come last to
 * drain the pipe and reap the child. Output read early reaches the result only if the caller
 * passes it on to finish_child.
 */
#include "support/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace quillbox::testing {
namespace {

// Puts `fd` at `target`, closing the original; in the child only.
void place(int fd, int target) {
  if (fd < 0) ::_exit(125);
  // When the target was already closed, open can return that very number, and closing it here
  // would undo the placement.
  if (fd != target) {
    if (::dup2(fd, target) < 0) ::_exit(125);
    ::close(fd);
  }
}

// /dev/null reads as end of file at once. Reads fail with EBADF on a closed or write-only
// descriptor and with EISDIR on a directory.
void set_input(const TempDir& dir, ChildInput input) {
  switch (input) {
    case ChildInput::kEmpty:
      place(::open("/dev/null", O_RDONLY), STDIN_FILENO);
      break;
    case ChildInput::kClosed:
      ::close(STDIN_FILENO);
      break;
    case ChildInput::kDirectory:
      place(::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY), STDIN_FILENO);
      break;
    case ChildInput::kWriteOnly:
      place(::open("/dev/null", O_WRONLY), STDIN_FILENO);
      break;
  }
}

enum class Read { kData, kClosed, kSilent };

// Waits up to `timeout_ms` for output on `fd` and adds what comes to `out`.
Read read_some(int fd, int timeout_ms, std::string& out) {
  for (;;) {
    pollfd ready_fd{fd, POLLIN, 0};
    int ready = ::poll(&ready_fd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Read::kSilent;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both count as closed.
    if (n <= 0) return Read::kClosed;
    out.append(buffer, static_cast<std::size_t>(n));
    return Read::kData;
  }
}

}  // namespace

void exec_quillbox(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(QUILLBOX_BINARY));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(QUILLBOX_BINARY, argv.data());
  ::_exit(127);
}

void wait_for_child(pid_t pid, bool& exited, int& status, bool& signalled, int& signal) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  exited = WIFEXITED(raw);
  status = exited ? WEXITSTATUS(raw) : -1;
  signalled = WIFSIGNALED(raw);
  // A child killed by finish_child therefore shows status -1 and signal SIGKILL.
  signal = signalled ? WTERMSIG(raw) : 0;
}

ChildRun start_child(const TempDir& dir, const std::vector<std::string>& arguments,
                     ChildInput input, ChildOutput output) {
  ChildRun run;
  int pipe_fds[2] = {-1, -1};
  bool piped = output == ChildOutput::kPipe || output == ChildOutput::kPipeClosedAtOnce;
  if (piped && ::pipe(pipe_fds) != 0) return run;
  if (output == ChildOutput::kPipeClosedAtOnce) {
    ::close(pipe_fds[0]);  // the reader is gone before the first byte is written
    pipe_fds[0] = -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child starts with SIGPIPE at its default, whatever the test runner set.
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
    ::unsetenv("NO_COLOR");
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
    switch (output) {
      case ChildOutput::kPipe:
      case ChildOutput::kPipeClosedAtOnce:
        place(pipe_fds[1], STDOUT_FILENO);
        break;
      case ChildOutput::kDevFull:
        place(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
      case ChildOutput::kClosed:
        ::close(STDOUT_FILENO);
        break;
    }
    set_input(dir, input);
    exec_quillbox(arguments);
  }
  // The parent's copy of the write end would keep the pipe open after the child exits, and
  // finish_child would never see end of file.
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  run.pid = pid;
  run.out = pipe_fds[0];
  return run;
}

bool read_child_until(ChildRun& run, const std::string& text, int timeout_ms, std::string& output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output.find(text) == std::string::npos) {
    // One deadline covers the whole call: with 1000 ms allowed and 300 ms gone, the next wait gets
    // 700 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || run.out < 0) return false;
    if (read_some(run.out, static_cast<int>(left), output) != Read::kData) return false;
  }
  return true;
}

ChildResult finish_child(ChildRun& run, std::string so_far) {
  ChildResult result;
  result.output = std::move(so_far);
  // Must come before kill and waitpid, which take zero or negative numbers as groups of processes.
  if (run.pid <= 0) return result;
  // The timeout limits each silence, not the whole run. Without a pipe there is nothing to read,
  // and only the exit is awaited.
  Read read = run.out >= 0 ? Read::kData : Read::kClosed;
  while (read == Read::kData) read = read_some(run.out, run.timeout_ms, result.output);
  if (read == Read::kSilent) {
    result.timed_out = true;
    ::kill(run.pid, SIGKILL);
  }
  wait_for_child(run.pid, result.exited, result.status, result.signalled, result.signal);
  if (run.out >= 0) ::close(run.out);
  // Forgets the reaped process and the closed descriptor, whose numbers the system may give out
  // again.
  run = ChildRun{};
  return result;
}

ChildResult run_child(const TempDir& dir, const std::vector<std::string>& arguments,
                      ChildInput input, ChildOutput output) {
  ChildRun run = start_child(dir, arguments, input, output);
  return finish_child(run);
}

}  // namespace quillbox::testing
