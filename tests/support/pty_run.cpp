/*
 * Starts the program on a new pseudo-terminal and later gathers its output until every descriptor
 * it writes to has closed. A PtyRun carries the child's pid and the open descriptors from the
 * starting half to the finishing half, which waits for the child, closes them and resets the
 * structure. A start that failed leaves no positive pid, and finishing it returns a default
 * result.
 */
#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/child_run.h"

namespace quillbox::testing {
namespace {

// Reads what is there; false once the other side has closed.
bool drain(int fd, std::string& out) {
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // An interrupted read counts as still open, so the caller polls again; end of file and other
  // errors end the reading.
  return n < 0 && errno == EINTR;  // EIO on the terminal means the program has gone
}

}  // namespace

PtyRun start_on_pty(const TempDir& dir, const std::vector<std::string>& arguments,
                    const PtyOptions& options) {
  PtyRun run;
  run.timeout_ms = options.timeout_ms;
  int out_pipe[2] = {-1, -1};
  if (options.output_to_pipe && ::pipe(out_pipe) != 0) return run;
  pid_t pid = ::forkpty(&run.master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
    ::unsetenv("NO_COLOR");
    for (const std::string& assignment : options.environment) {
      std::size_t eq = assignment.find('=');
      ::setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
    }
    // This comes after forkpty() has put all three standard descriptors on the terminal, so only
    // standard output moves to the pipe.
    if (options.output_to_pipe) {
      ::dup2(out_pipe[1], STDOUT_FILENO);
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
    }
    exec_quillbox(arguments);
  }
  run.pid = pid;
  // The parent must give up its copy of the writing end, or the pipe would never report end of
  // file and finish_on_pty() would wait until its timeout.
  if (options.output_to_pipe) {
    ::close(out_pipe[1]);
    run.pipe_read = out_pipe[0];
  }
  if (pid > 0 && !options.keyboard.empty()) {
    ssize_t written = ::write(run.master, options.keyboard.data(), options.keyboard.size());
    (void)written;
  }
  return run;
}

PtyResult finish_on_pty(PtyRun& run) {
  PtyResult result;
  if (run.pid <= 0) return result;
  std::string from_pipe;
  bool terminal_open = true;
  bool pipe_open = run.pipe_read >= 0;
  while (terminal_open || pipe_open) {
    pollfd fds[2];
    nfds_t count = 0;
    if (terminal_open) fds[count++] = {run.master, POLLIN, 0};
    if (pipe_open) fds[count++] = {run.pipe_read, POLLIN, 0};
    // The timeout starts afresh with each call, so it limits silence and not the length of the
    // whole run.
    int ready = ::poll(fds, count, run.timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      result.timed_out = true;
      ::kill(run.pid, SIGKILL);
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      // This lets hang-ups and errors through as well as data; drain() then reads the end and
      // clears the open flag.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == run.master) {
        terminal_open = drain(run.master, result.output);
      } else {
        pipe_open = drain(run.pipe_read, from_pipe);
      }
    }
  }
  // Reached after a kill too, so the child is reaped in either case.
  wait_for_child(run.pid, result.exited, result.status, result.signalled, result.signal);
  if (run.pipe_read >= 0) {
    // With standard output on the pipe, that is the program's output; the
    // terminal carries only what went to standard error.
    result.output = from_pipe;
    ::close(run.pipe_read);
  }
  ::close(run.master);
  // The pid and descriptors are spent now; after the reset a second call returns at once instead
  // of using them again.
  run = PtyRun{};
  return result;
}

PtyResult run_on_pty(const TempDir& dir, const std::vector<std::string>& arguments,
                     const PtyOptions& options) {
  PtyRun run = start_on_pty(dir, arguments, options);
  return finish_on_pty(run);
}

std::string without_sgr(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() &&
             !((text[j] >= 'A' && text[j] <= 'Z') || (text[j] >= 'a' && text[j] <= 'z')))
        ++j;
      // `j` is at the final letter and the loop's own step passes it, so ESC "[1;31mHi" gives
      // "Hi". A sequence without a final letter takes the rest of the text with it.
      i = j;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace quillbox::testing
