// The terminal on POSIX systems: isatty(), SGR sequences, and a reset of the
// colours when a signal ends the program.
#ifndef _WIN32
#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quillbox {
namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr char kReset[] = "\x1b[0m";

struct SavedSignals {
  std::array<struct sigaction, kEndingSignals.size()> actions{};
  bool saved = false;
};

SavedSignals& saved_signals() {
  static SavedSignals saved;
  return saved;
}

// Writes the reset and lets the signal end the program as it would have:
// the handler was installed with SA_RESETHAND, so the signal raised again is
// delivered with its default action once this returns.
void reset_and_end(int signal_number) {
  ssize_t ignored = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  (void)ignored;
  ::raise(signal_number);
}

}  // namespace

void guard_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: `fd` itself, since those below it are open.
    int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }
bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

bool console_is_keyboard_terminal() {
  if (!stdin_is_terminal() || !stdout_is_terminal()) return false;
  struct stat in {};
  struct stat out {};
  if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
  return in.st_rdev == out.st_rdev;
}

TerminalColours terminal_start(bool wanted) {
  if (!wanted || !stdout_is_terminal()) return TerminalColours::kNone;
  SavedSignals& saved = saved_signals();
  struct sigaction action {};
  action.sa_handler = reset_and_end;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &saved.actions[i]);
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (saved.actions[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kEndingSignals[i], &action, nullptr);
  }
  saved.saved = true;
  return TerminalColours::kSequences;
}

void terminal_set_colour(int) {}

void terminal_reset_colour() {}

void terminal_restore() {
  SavedSignals& saved = saved_signals();
  if (!saved.saved) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &saved.actions[i], nullptr);
  }
  saved.saved = false;
}

}  // namespace quillbox
#endif
