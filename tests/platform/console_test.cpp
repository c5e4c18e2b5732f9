/*
 * Runs the console calls against in-memory streams and compares the exact bytes that come out:
 * wrapping at column 80, colour sequences, the bell, flushing and a dead output. Each test builds
 * its Console with make_console over a stream of its own and sets fields such as bell or
 * attributes before it writes. Where a string stream is not enough, two small buffers take its
 * place: one records flushes, the other refuses every character.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillbox {
namespace {

TEST(Console, TextThatDoesNotFitStartsOnTheNextLine) {
  std::ostringstream out;
  Console c = make_console(out, false);
  c.bell = true;
  console_write(c, std::string(57, 'h'));
  // The bell comes out where it was rung, ahead of the line end that 57 + 26 = 83 forces.
  console_beep(c);
  console_line(c, "Error sorting conferences!");  // 26 more would pass column 80
  console_write(c, std::string(40, 'a'));
  console_write(c, std::string(40, 'b'));  // fits exactly
  // A row of exactly 80 gets no line end added, so the c follows the b's directly.
  console_write(c, "c");
  EXPECT_EQ(out.str(), std::string(57, 'h') + "\a\nError sorting conferences!\n" +
                           std::string(40, 'a') + std::string(40, 'b') + "c");
}

TEST(Console, ColoursAreSgrOnBlackAndResetAtTheEnd) {
  std::ostringstream out;
  Console c = make_console(out, true);
  // PC colours keep blue in bit 0 and red in bit 2, SGR the other way round, and 8 means bright:
  // 10 is 8 + 2, so 90 + 2 = 92; 1 is blue, so 30 + 4 = 34.
  console_colour(c, 10);
  console_write(c, "x");
  console_colour(c, 1);
  console_finish(c);
  EXPECT_EQ(out.str(), "\x1b[92;40mx\x1b[34;40m\x1b[0m");
  EXPECT_EQ(pc_colour_sequence(13), "\x1b[95;40m");
  EXPECT_EQ(pc_colour_sequence(15), "\x1b[97;40m");
  EXPECT_EQ(pc_colour_sequence(14), "\x1b[93;40m");
}

TEST(Console, NoSequencesWithoutColourAndNoBellWithoutBell) {
  for (bool bell : {true, false}) {
    std::ostringstream out;
    Console c = make_console(out, false);
    c.bell = bell;
    console_colour(c, 10);
    console_beep(c);
    console_write(c, "x");
    console_finish(c);
    EXPECT_EQ(out.str(), bell ? "\ax" : "x");
  }
}

// A buffer that keeps what has been flushed out of it.
struct FlushRecorder : std::stringbuf {
  std::string flushed;
  int sync() override {
    // Nothing drains the buffer, so str() is all the text so far and later checks look only at its
    // end.
    flushed = str();
    return 0;
  }
};

TEST(Console, EveryTextAndLineEndIsFlushedAtOnce) {
  FlushRecorder buffer;
  std::ostream out(&buffer);
  Console c = make_console(out, true);
  console_colour(c, 13);
  console_write(c, "What is the name of your BBS? ");
  EXPECT_EQ(buffer.flushed, "\x1b[95;40mWhat is the name of your BBS? ");
  console_echo_line(c, "Harbor");
  EXPECT_TRUE(buffer.flushed.ends_with("Harbor\n"));
  console_line(c, "  1. Scanning");
  EXPECT_TRUE(buffer.flushed.ends_with("  1. Scanning\n"));
}

// A buffer that takes nothing, as a pipe whose reader has gone.
struct RefusingBuffer : std::streambuf {
  int calls = 0;
  int overflow(int) override {
    ++calls;
    return traits_type::eof();
  }
};

TEST(Console, AFailedWriteIsNotedAndEndsTheWriting) {
  for (bool exceptions : {false, true}) {
    RefusingBuffer buffer;
    std::ostream out(&buffer);
    // The stream now throws on badbit; the console has to absorb that, or the exception would fail
    // the test.
    if (exceptions) out.exceptions(std::ios::badbit);
    Console c = make_console(out, false);
    console_line(c, "Quillbox v1.1b");
    EXPECT_TRUE(c.failed) << exceptions;
    const int calls = buffer.calls;
    console_line(c, "Program Completed!");
    console_finish(c);
    EXPECT_EQ(buffer.calls, calls) << "nothing more is tried";
    EXPECT_EQ(c.column, 0) << "the cursor is kept as if written";
  }
}

// A Windows console without virtual-terminal sequences gets its colours
// through the console's attributes: sequences in the text would show there
// as garbage.
TEST(Console, NoSequencesWhenColoursGoThroughTheConsoleAttributes) {
  std::ostringstream out;
  Console c = make_console(out, true);
  c.attributes = true;
  console_colour(c, 10);
  console_line(c, "Quillbox v1.1b");
  console_colour(c, 15);
  console_finish(c);
  EXPECT_EQ(out.str(), "Quillbox v1.1b\n");
  EXPECT_EQ(c.current_colour, 15);
}

}  // namespace
}  // namespace quillbox
