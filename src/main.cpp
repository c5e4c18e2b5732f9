// Wires the real platform (standard output, standard input, the system
// clock, the current directory) to the run driver.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/os_write.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // Before anything is opened, so nothing lands on descriptors 0, 1 and 2.
  quillbox::guard_standard_streams();
  // A write past the file-size limit then fails as any failed write does:
  // its message, 74, and no temporary file left behind.
  quillbox::os_ignore_file_size_signal();
  std::ios::sync_with_stdio(false);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quillbox::TerminalColours colours =
      quillbox::terminal_start(!quillbox::no_color_asked(std::getenv("NO_COLOR")));
  quillbox::RunEnv env;
  env.console = &std::cout;
  env.colour = colours != quillbox::TerminalColours::kNone;
  env.console_attributes = colours == quillbox::TerminalColours::kAttributes;
  env.bell = quillbox::stdout_is_terminal();
  env.keyboard = &std::cin;
  env.echo_answers = !quillbox::console_is_keyboard_terminal();
  int status = quillbox::run_quillbox(arguments, env);
  quillbox::terminal_restore();
  return status;
}
