#include "platform/file_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"

namespace quillbox {
namespace {

TEST(FileProbe, WhatCountsAsAFile) {
  testing::TempDir dir;
  dir.write("CALLER1", "x");
  dir.write(".hidden", "x");
  dir.write("LOGS/NIGHT.LOG", "x");
  dir.write("QUILLBOX.DAT", "x");
  std::filesystem::permissions(dir.file("QUILLBOX.DAT"), std::filesystem::perms::owner_read);
  struct Case { const char* name; std::int16_t expected; };
  for (Case c : {Case{"CALLER1", -1}, Case{".hidden", -1}, Case{"QUILLBOX.DAT", -1},
                 Case{"LOGS", 0}, Case{"LOGS/NIGHT.LOG", -1}, Case{"logs/night.log", -1},
                 Case{"NOPE/CALLER1", 0}, Case{"", 0}, Case{"CALLER2", 0},
                 Case{"QUILLBOX.D?T", -1}, Case{"QUILL*", -1}, Case{"*.LOG", 0},
                 Case{"L*", 0}, Case{"caller1", -1}, Case{"Caller1", -1}}) {
    EXPECT_EQ(file_probe(dir.path, c.name), c.expected) << c.name;
  }
  EXPECT_EQ(file_probe(dir.path, std::string("CALLER1\0X", 9)), 0);
  EXPECT_EQ(file_probe(dir.path, dir.file("CALLER1")), -1) << "absolute names stand alone";
}

TEST(FileProbe, ExactMatchFirstThenTheFirstCaseBlindOne) {
  testing::TempDir dir;
  dir.write("caller1", "small");
  dir.write("Caller1", "mixed");
  EXPECT_EQ(find_file(dir.path, "caller1"), dir.file("caller1"));
  EXPECT_EQ(find_file(dir.path, "CALLER1"), dir.file("Caller1")) << "byte order picks Caller1";
  dir.write("CALLER1", "exact");
  EXPECT_EQ(find_file(dir.path, "CALLER1"), dir.file("CALLER1"));
}

TEST(FileProbe, WritingGoesToTheEntryThatExists) {
  testing::TempDir dir;
  dir.write("quillbox.dat", "old");
  EXPECT_EQ(path_for_writing(dir.path, "QUILLBOX.DAT"), dir.file("quillbox.dat"));
  EXPECT_EQ(path_for_writing(dir.path, "QUILLBOX.TXT"), dir.file("QUILLBOX.TXT"));
  std::filesystem::create_directory(dir.file("Bbs"));
  EXPECT_EQ(path_for_writing(dir.path, "BBS/CNAMES"), dir.file("Bbs/CNAMES"));
}

TEST(FileProbe, DosBackslashesSeparateDirectories) {
  testing::TempDir dir;
  dir.write("CNAMES", "x");
  dir.write("Bbs/cnames", "x");
  std::string root_relative = dir.file("CNAMES");
  for (char& c : root_relative) {
    if (c == '/') c = '\\';
  }
  struct Case { std::string name; std::int16_t expected; };
  for (const Case& c : {Case{".\\CNAMES", -1}, Case{"BBS\\CNAMES", -1}, Case{"bbs\\cnames", -1},
                        Case{"BBS\\", 0}, Case{"NOPE\\CNAMES", 0}, Case{"BBS\\C*", -1},
                        Case{root_relative, -1}}) {
    EXPECT_EQ(file_probe(dir.path, c.name), c.expected) << c.name;
  }
  EXPECT_EQ(find_file(dir.path, "BBS\\CNAMES"), dir.file("Bbs/cnames"));
  EXPECT_EQ(path_for_writing(dir.path, "BBS\\NEW"), dir.file("Bbs/NEW"));
}

TEST(FileProbe, Wildcards) {
  struct Case { const char* pattern; const char* name; bool match; };
  for (Case c : {Case{"*", "ANY", true}, Case{"A?C", "abc", true}, Case{"A?C", "AC", false},
                 Case{"*.DAT", "quillbox.dat", true}, Case{"*.DAT", "QUILLBOX.TXT", false},
                 Case{"Q*X.*T", "QUILLBOX.DAT", true}, Case{"", "", true},
                 Case{"**a", "bba", true}}) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
}  // namespace quillbox
