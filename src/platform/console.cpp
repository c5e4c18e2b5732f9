#include "platform/console.h"

#include <array>
#include <cerrno>
#include <string>

#include "platform/terminal.h"

namespace quillbox {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) in
// ANSI's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

std::array<std::string, 16> make_sequences() {
  std::array<std::string, 16> seq;
  for (int c = 0; c < 16; ++c) {
    int base = c < 8 ? 30 : 90;
    seq[static_cast<std::size_t>(c)] =
        "\x1b[" + std::to_string(base + kPcToAnsi[static_cast<std::size_t>(c % 8)]) + ";40m";
  }
  return seq;
}

const std::array<std::string, 16>& sequences() {
  static const std::array<std::string, 16> seq = make_sequences();
  return seq;
}

// A stream that failed (or threw, when its owner asked it for exceptions)
// is written no more.
void note_failure(Console& c) {
  c.failed = true;
  c.error = errno;
}

// Writes `bytes`, then flushes the stream when `then_flush`.
void put(Console& c, std::string_view bytes, bool then_flush) {
  if (c.failed) return;
  errno = 0;
  try {
    c.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (then_flush) c.out->flush();
  } catch (...) {
    note_failure(c);
    return;
  }
  if (c.out->fail()) note_failure(c);
}

void raw(Console& c, std::string_view bytes) { put(c, bytes, false); }
void flush(Console& c) { put(c, {}, true); }

}  // namespace

std::string_view pc_colour_sequence(int pc_colour) {
  return sequences()[static_cast<std::size_t>(pc_colour & 15)];
}

Console make_console(std::ostream& out, bool colour) {
  Console c;
  c.out = &out;
  c.colour = colour;
  return c;
}

void console_write(Console& c, std::string_view text) {
  int left = kConsoleWidth - c.column;
  if (c.column > 0 && static_cast<long>(text.size()) > left) {
    raw(c, "\n");
    c.column = 0;
  }
  raw(c, text);
  flush(c);
  // A text longer than a line wraps onto the lines below.
  c.column = static_cast<int>((static_cast<std::size_t>(c.column) + text.size()) % kConsoleWidth);
}

void console_line(Console& c, std::string_view text) {
  console_write(c, text);
  raw(c, "\n");
  flush(c);
  c.column = 0;
}

void console_colour(Console& c, int pc_colour) {
  c.current_colour = pc_colour;
  if (!c.colour) return;
  if (c.attributes) {
    flush(c);  // what is written so far keeps the old colour
    terminal_set_colour(pc_colour);
  } else {
    raw(c, pc_colour_sequence(pc_colour));
  }
  c.colour_written = true;
}

void console_beep(Console& c) {
  if (c.bell) raw(c, "\a");
}

void console_at_line_start(Console& c) { c.column = 0; }

void console_echo_line(Console& c, std::string_view typed) {
  raw(c, typed);
  raw(c, "\n");
  flush(c);
  c.column = 0;
}

void console_flush(Console& c) { flush(c); }

void console_finish(Console& c) {
  if (c.colour_written && !c.attributes) raw(c, "\x1b[0m");
  flush(c);
  if (c.colour_written && c.attributes) terminal_reset_colour();
}

}  // namespace quillbox
