#include "platform/console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillbox {
namespace {

TEST(Console, TextThatDoesNotFitStartsOnTheNextLine) {
  std::ostringstream out;
  Console c = make_console(out, false);
  console_write(c, std::string(57, 'h'));
  console_beep(c);
  console_line(c, "Error sorting conferences!");  // 26 more would pass column 80
  console_write(c, std::string(40, 'a'));
  console_write(c, std::string(40, 'b'));  // fits exactly
  console_write(c, "c");
  EXPECT_EQ(out.str(), std::string(57, 'h') + "\a\nError sorting conferences!\n" +
                           std::string(40, 'a') + std::string(40, 'b') + "c");
}

TEST(Console, ColoursAreSgrOnBlackAndResetAtTheEnd) {
  std::ostringstream out;
  Console c = make_console(out, true);
  console_colour(c, 10);
  console_write(c, "x");
  console_colour(c, 1);
  console_finish(c);
  EXPECT_EQ(out.str(), "\x1b[92;40mx\x1b[34;40m\x1b[0m");
  EXPECT_EQ(pc_colour_sequence(13), "\x1b[95;40m");
  EXPECT_EQ(pc_colour_sequence(15), "\x1b[97;40m");
  EXPECT_EQ(pc_colour_sequence(14), "\x1b[93;40m");
}

TEST(Console, NoSequencesWithoutColour) {
  std::ostringstream out;
  Console c = make_console(out, false);
  console_colour(c, 10);
  console_beep(c);
  console_finish(c);
  EXPECT_EQ(out.str(), "\a");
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
