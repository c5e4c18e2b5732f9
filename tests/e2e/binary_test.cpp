// The built program, run as an operator runs it.
#include <gtest/gtest.h>

#include "common/run_stop.h"
#include "support/harness.h"

namespace quillbox {
namespace {

using testing::banner_text;
using testing::run_binary;
using testing::TempDir;

TEST(Binary, UsageAndMissingLog) {
  TempDir dir;
  auto usage = run_binary(dir, {});
  EXPECT_EQ(usage.status, kExitUsage);
  EXPECT_EQ(usage.console, banner_text() +
                               "You must specify the name of the callers log on the command line!\n"
                               "For example: QUILLBOX CALLER1\n");
  // The name goes in as lower-case caller1 and both runs expect no files; the message must show it
  // in upper case, as CALLER1.
  auto missing = run_binary(dir, {"caller1"});
  EXPECT_EQ(missing.status, kExitNoInput);
  EXPECT_EQ(missing.console, banner_text() + "File (CALLER1) not found!\n" +
                                 "It was looked for in the directory (" + dir.path + ").\n");
}

TEST(Binary, HelpAndVersion) {
  TempDir dir;
  auto help = run_binary(dir, {"--help"});
  EXPECT_EQ(help.status, kExitOk);
  // Searching backwards from position 0 can match only at the start, so this checks the first line
  // and leaves the rest of the help text free.
  EXPECT_EQ(help.console.rfind("usage: quillbox [--new-only] [--store-as-is] callers-log\n", 0), 0u)
      << help.console;
  auto version = run_binary(dir, {"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.console, "quillbox 1.1b\n");
  // Checked after both runs, so neither option may leave a file behind.
  EXPECT_TRUE(dir.names().empty());
}

TEST(Binary, PlainTextWhenTheOutputIsNotATerminal) {
  TempDir dir;
  // With no arguments the run prints its usage, which beeps on a terminal; TERM names a colour
  // terminal, so only the kind of output can keep the text plain.
  auto result = run_binary(dir, {}, "", {"TERM=xterm"});
  EXPECT_EQ(result.console.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.console.find('\a'), std::string::npos) << "no bells in a file";
}

}  // namespace
}  // namespace quillbox
