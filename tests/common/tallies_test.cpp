#include "common/tallies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox {
namespace {

// The log tallies' index answers as a map of names to entry numbers would,
// through every growth of its table, for names that differ in one byte.
TEST(NameIndex, FindsEveryNameItWasGivenAndKeepsTheFirstEntry) {
  NameIndex index;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("ROOM (" + std::to_string(i) + ")");
  names.push_back("");
  names.push_back(std::string(300, 'L'));
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_TRUE(index.emplace(names[k], k)) << names[k];
    ASSERT_EQ(index.find(names[k]), k);
  }
  EXPECT_FALSE(index.emplace(names[7], index.size()));
  EXPECT_EQ(index.find(names[7]), 7u);
  EXPECT_EQ(index.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) ASSERT_EQ(index.find(names[k]), k) << names[k];
  EXPECT_EQ(index.find("ROOM (5000)"), NameIndex::kAbsent);
  EXPECT_EQ(index.find("ROOM (1"), NameIndex::kAbsent);
  EXPECT_EQ(index.find("ROOM (-1)"), NameIndex::kAbsent);
  EXPECT_EQ(index.find(std::string(299, 'L')), NameIndex::kAbsent);
  NameIndex empty;
  EXPECT_EQ(empty.find("ROOM (1)"), NameIndex::kAbsent);
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
}  // namespace quillbox
