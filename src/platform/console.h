// The operator's console: text at the cursor, the 16 PC colours, the beep.
//
// The console is 80 columns wide. A text that does not fit in what is left of
// the current line, while the cursor is not at its start, begins on the next
// line; colour changes and BEL do not move the cursor. Colours become ANSI SGR
// sequences only when `colour` is set (the caller decides: a terminal, and
// NO_COLOR unset), or, with `attributes` set as well, calls of
// terminal_set_colour() for a Windows console that takes no sequences; BEL
// only when `bell` is set (the caller decides: a terminal; NO_COLOR has no
// say in it). A line end is "\n" (the Windows C runtime makes it CR LF).
//
// The console only writes to the stream it is given. Every text and line
// end written is flushed at once, so what the run has reached is there to
// see while it works, waits or asks, in a pipe or a file too; the caller
// calls console_finish() before exit. A write that fails (a pipe whose
// reader has gone, a full disk) is noted in `failed` and `error` and ends
// the writing: the run goes on as if it had been written, since the
// console's fate must never change what happens to the files.
#pragma once

#include <ostream>
#include <string_view>

namespace quillbox {

constexpr int kConsoleWidth = 80;

struct Console {
  std::ostream* out = nullptr;
  bool colour = false;          // show colours
  bool attributes = false;      // ... through the console's text attributes, not SGR
  bool bell = false;            // write BEL for a beep
  int column = 0;               // 0 = start of a line
  int current_colour = -1;      // the last colour set, -1 before any
  bool colour_written = false;  // an SGR sequence went out
  bool failed = false;          // a write failed; nothing more is written
  int error = 0;                // errno of that failure, 0 if none was given
};

Console make_console(std::ostream& out, bool colour);

// Writes `text` at the cursor, moving to a fresh line first when it does not
// fit in the rest of the current line.
void console_write(Console& console, std::string_view text);
// The same, followed by a line end.
void console_line(Console& console, std::string_view text = {});
// Sets one of the PC text colours 0-15 on black.
void console_colour(Console& console, int pc_colour);
void console_beep(Console& console);
// Notes that the operator's Enter moved the cursor to a fresh line.
void console_at_line_start(Console& console);
// Shows what the operator typed as a terminal echoes it: at the cursor,
// running on past the edge (no fitting rule), then the line end of Enter.
void console_echo_line(Console& console, std::string_view typed);
void console_flush(Console& console);
// Resets the terminal's attributes if colours were written, and flushes.
void console_finish(Console& console);

// The SGR sequence for a PC text colour on black, e.g. "\x1b[92;40m" for 10.
std::string_view pc_colour_sequence(int pc_colour);

}  // namespace quillbox
