// The terminal on Windows: the console. A handle is a terminal when it is a
// console (GetConsoleMode succeeds); _isatty() would also say so of the NUL
// device. Colours go as virtual-terminal sequences where the console takes
// them, else through SetConsoleTextAttribute: a PC text colour is already a
// console attribute (blue 1, green 2, red 4, bright 8; background 0, black).
// Standard output stays in text mode, so the C runtime turns each "\n" into
// CR LF once, on the console and in a redirected transcript alike.
#ifdef _WIN32
#include <windows.h>

#include "platform/terminal.h"

namespace quillbox {
namespace {

struct ConsoleState {
  HANDLE out = INVALID_HANDLE_VALUE;
  TerminalColours colours = TerminalColours::kNone;
  DWORD original_mode = 0;
  bool mode_changed = false;
  WORD original_attributes = 0;
  bool handler_installed = false;
  UINT original_input_page = 0;   // the console's code pages before the run,
  UINT original_output_page = 0;  // 0 when they were left alone
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

bool is_console(DWORD which) {
  DWORD mode = 0;
  HANDLE handle = GetStdHandle(which);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Gives the console back the code pages it had before the run.
void give_back_pages(const ConsoleState& s) {
  if (s.original_input_page != 0) SetConsoleCP(s.original_input_page);
  if (s.original_output_page != 0) SetConsoleOutputCP(s.original_output_page);
}

void give_back_colours(ConsoleState& s) {
  if (s.colours == TerminalColours::kSequences) {
    static const char kReset[] = "\x1b[0m";
    DWORD written = 0;
    WriteFile(s.out, kReset, sizeof kReset - 1, &written, nullptr);
  } else if (s.colours == TerminalColours::kAttributes) {
    SetConsoleTextAttribute(s.out, s.original_attributes);
  }
  if (s.mode_changed) SetConsoleMode(s.out, s.original_mode);
  give_back_pages(s);
}

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or the console's
// closing is about to end the program. FALSE passes the event on to the
// default handler, which ends the process.
BOOL WINAPI on_console_event(DWORD) {
  give_back_colours(state());
  return FALSE;
}

}  // namespace

// Where the manifest made UTF-8 the process's code page, the console reads
// and shows UTF-8 too for the run, so that a name typed or shown keeps its
// letters; the console's own code pages come back at the end.
void guard_standard_streams() {
  ConsoleState& s = state();
  if (GetACP() != CP_UTF8) return;
  if (stdin_is_terminal() && GetConsoleCP() != CP_UTF8) {
    s.original_input_page = GetConsoleCP();
    SetConsoleCP(CP_UTF8);
  }
  if (stdout_is_terminal() && GetConsoleOutputCP() != CP_UTF8) {
    s.original_output_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
  if (s.original_input_page != 0 || s.original_output_page != 0) {
    s.handler_installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  }
}

bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }
bool stdin_is_terminal() { return is_console(STD_INPUT_HANDLE); }

// A process has at most one console: when both are consoles, they are it.
bool console_is_keyboard_terminal() { return stdin_is_terminal() && stdout_is_terminal(); }

TerminalColours terminal_start(bool wanted) {
  ConsoleState& s = state();
  if (!wanted || !stdout_is_terminal()) return TerminalColours::kNone;
  s.out = GetStdHandle(STD_OUTPUT_HANDLE);
  GetConsoleMode(s.out, &s.original_mode);
  if (s.original_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
    s.colours = TerminalColours::kSequences;
  } else if (SetConsoleMode(s.out, s.original_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    s.mode_changed = true;
    s.colours = TerminalColours::kSequences;
  } else {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(s.out, &info)) return TerminalColours::kNone;
    s.original_attributes = info.wAttributes;
    s.colours = TerminalColours::kAttributes;
  }
  if (!s.handler_installed)
    s.handler_installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  return s.colours;
}

void terminal_set_colour(int pc_colour) {
  ConsoleState& s = state();
  if (s.colours != TerminalColours::kAttributes) return;
  SetConsoleTextAttribute(s.out, static_cast<WORD>(pc_colour & 15));
}

void terminal_reset_colour() {
  ConsoleState& s = state();
  if (s.colours != TerminalColours::kAttributes) return;
  SetConsoleTextAttribute(s.out, s.original_attributes);
}

void terminal_restore() {
  ConsoleState& s = state();
  if (s.handler_installed) SetConsoleCtrlHandler(on_console_event, FALSE);
  s.handler_installed = false;
  if (s.colours == TerminalColours::kAttributes)
    SetConsoleTextAttribute(s.out, s.original_attributes);
  if (s.mode_changed) SetConsoleMode(s.out, s.original_mode);
  s.mode_changed = false;
  s.colours = TerminalColours::kNone;
  give_back_pages(s);
  s.original_input_page = s.original_output_page = 0;
}

}  // namespace quillbox
#endif
