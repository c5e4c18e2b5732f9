// Finding files on Windows, where the system's own directory search does the
// matching: case, wildcards and short names are its; directories and device
// names are passed over; attributes do not hide a file.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/file_lookup.h"
#include "support/harness.h"

namespace quillbox {
namespace {

std::optional<std::string> find(const std::string& directory, const std::string& name) {
  Status listing;
  std::optional<std::string> found = find_file(directory, name, listing);
  EXPECT_TRUE(listing.ok()) << name << ": " << listing.path << " errno " << listing.error;
  return found;
}

TEST(FileLookupWindows, WhatCountsAsAFile) {
  testing::TempDir dir;
  dir.write("Caller1", "x");
  dir.write("RO.LOG", "x");
  dir.write("SYS.LOG", "x");
  dir.write("LOGS/NIGHT.LOG", "x");
  CreateDirectoryA(dir.file("X.LOG").c_str(), nullptr);
  SetFileAttributesA(dir.file("RO.LOG").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(dir.file("SYS.LOG").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  struct Case {
    const char* name;
    const char* found;  // the end of the path found, in the letters on the disk; nullptr: none
  };
  const Case cases[] = {
      {"CALLER1", "Caller1"},
      {"caller1", "Caller1"},
      {"C?LLER1", "Caller1"},
      {"CALL*", "Caller1"},
      {"RO.LOG", "RO.LOG"},
      {"SYS.LOG", "SYS.LOG"},
      {"logs\\night.log", "LOGS\\NIGHT.LOG"},
      {"Logs/night.log", "LOGS/NIGHT.LOG"},
      {"X.LOG", nullptr},
      {"LOGS", nullptr},
      {"NUL", nullptr},
      {"CON", nullptr},
      {"COM1.LOG", nullptr},
      {"NOPE\\CALLER1", nullptr},
      {"CALLER2", nullptr},
      {"LOGS\\", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> found = find(dir.path, c.name);
    if (c.found == nullptr) {
      EXPECT_FALSE(found) << c.name << " found " << *found;
    } else if (!found) {
      ADD_FAILURE() << c.name << " not found";
    } else {
      EXPECT_TRUE(found->ends_with(c.found)) << c.name << ": " << *found;
    }
  }
  EXPECT_TRUE(find(dir.path, dir.file("CALLER1"))) << "absolute names stand alone";
  SetFileAttributesA(dir.file("RO.LOG").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A name to write goes to the entry that exists, whatever its case, or else
// stands as given.
TEST(FileLookupWindows, WritingGoesToTheEntryThatExists) {
  testing::TempDir dir;
  dir.write("quillbox.dat", "x");
  Status listing;
  EXPECT_EQ(path_for_writing(dir.path, "QUILLBOX.DAT", listing), dir.path + "\\quillbox.dat");
  EXPECT_TRUE(listing.ok());
  EXPECT_EQ(path_for_writing(dir.path, "QUILLBOX.TXT", listing), dir.path + "\\QUILLBOX.TXT");
  EXPECT_TRUE(listing.ok());
}

}  // namespace
}  // namespace quillbox
