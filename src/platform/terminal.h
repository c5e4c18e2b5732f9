// Standard input and output as the operator's terminal, and its colours.
//
// terminal_start() is called once, before anything is written. It decides
// how colours reach standard output: not at all when it is not a terminal
// (a pipe, a file) or colours are not wanted; as ANSI SGR sequences on a
// POSIX terminal and on a Windows console that takes virtual-terminal
// sequences (it turns that mode on); or through the console's text
// attributes on an older Windows console. While colours are on, an
// interrupt or a termination signal (Ctrl-C, Ctrl-Break, the console
// closing) first gives the terminal back its normal colours, then ends the
// program as it would have ended anyway.
//
// The caller writes the final SGR reset itself (the console layer does) and
// calls terminal_restore() last, after its output has been flushed.
//
// guard_standard_streams() is called first of all, before any file is
// opened. On POSIX it opens each of descriptors 0, 1 and 2 that is closed on
// /dev/null (for reading for 0, writing for 1 and 2), so that no file the
// program opens later gets one of those numbers and is taken for the
// keyboard or the console; and it ignores SIGPIPE, so that a console whose
// reader has gone makes the write fail instead of ending the program. On
// Windows the C runtime keeps the three numbers taken even when the process
// has no standard handles, and a broken pipe fails the write already; where
// the application manifest made UTF-8 the process's code page, it sets the
// console's code pages to UTF-8 as well, and terminal_restore() (or Ctrl-C)
// gives the console its own back.
#pragma once

namespace quillbox {

enum class TerminalColours {
  kNone,        // plain text only
  kSequences,   // ANSI SGR sequences in the output
  kAttributes,  // the Windows console's text attributes, set by terminal_set_colour()
};

void guard_standard_streams();

bool stdout_is_terminal();
bool stdin_is_terminal();

// True when standard input is a terminal and standard output is that same
// terminal: what the operator types is then on the screen already, echoed by
// the terminal, and the program must not show it again.
bool console_is_keyboard_terminal();

// True when NO_COLOR's value `no_color` (nullptr when it is not set) asks
// for plain text: by the variable's convention, only a value that is not
// empty does.
inline bool no_color_asked(const char* no_color) {
  return no_color != nullptr && no_color[0] != '\0';
}

// Readies standard output for colour when `wanted` and it is a terminal.
TerminalColours terminal_start(bool wanted);

// kAttributes only: the console's text becomes PC colour `pc_colour` (0-15) on
// black. The caller flushes what it wrote in the old colour first. Does
// nothing elsewhere.
void terminal_set_colour(int pc_colour);

// kAttributes only: the console's text attributes as terminal_start() found
// them. Does nothing elsewhere.
void terminal_reset_colour();

// Puts back what terminal_start() changed: the console mode, the text
// attributes, the signal handling.
void terminal_restore();

}  // namespace quillbox
