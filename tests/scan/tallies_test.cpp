#include "scan/tallies.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    auto [item, added] = index.emplace(names[k], k);
    ASSERT_TRUE(added) << names[k];
    ASSERT_EQ(item->second, k);
  }
  auto [again, added] = index.emplace(names[7], 999999);
  EXPECT_FALSE(added);
  EXPECT_EQ(again->second, 7u);
  EXPECT_EQ(index.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_NE(index.find(names[k]), index.end()) << names[k];
    ASSERT_EQ(index.find(names[k])->second, k);
  }
  EXPECT_EQ(index.find("ROOM (5000)"), index.end());
  EXPECT_EQ(index.find("ROOM (1"), index.end());
  EXPECT_EQ(index.find("ROOM (-1)"), index.end());
  NameIndex empty;
  EXPECT_EQ(empty.find("ROOM (1)"), empty.end());
  EXPECT_EQ(empty.size(), 0u);
}

// The index tells apart names of every length that differ in one byte
// only, wherever that byte is: each length is compared its own way (a few
// bytes, one word or two, the item's head, the longer names' text).
TEST(NameIndex, TellsApartNamesOfEveryLengthThatDifferInOneByte) {
  NameIndex index;
  std::vector<std::string> names;
  for (std::size_t n = 1; n <= 40; ++n) {
    const std::string base(n, 'A');
    names.push_back(base);
    for (std::size_t at = 0; at < n; ++at) {
      std::string other = base;
      other[at] = 'B';
      names.push_back(other);
    }
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_TRUE(index.emplace(names[k], k).second) << names[k];
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    const NameIndex::iterator found = index.find(names[k]);
    ASSERT_NE(found, index.end()) << names[k];
    EXPECT_EQ(found->second, k) << names[k];
    EXPECT_EQ(index.name(k), names[k]);
  }
  EXPECT_EQ(index.find(std::string(41, 'A')), index.end());
  EXPECT_EQ(index.find(std::string(16, 'C')), index.end());
}

// Conference names differ mostly in a few digits, near their end or in
// their last bytes: such names must still spread over the slots (a hash
// that let a byte go unmixed would pile them onto a few), so that nearly
// every look-up ends at its first slot or the next.
TEST(NameIndex, NamesThatDifferInAFewDigitsSpreadOverTheSlots) {
  for (const char* form :
       {"ROOM (%d)", "Trading Post (%d)", "%d", "Programming and Hardware #%d"}) {
    NameIndex index;
    const int count = 30000;
    char name[64];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, form, i);
      index.emplace(name, static_cast<std::size_t>(i));
    }
    const std::size_t mask = index.slots.size() - 1;
    std::size_t far = 0;  // names more than one slot past their home slot
    for (std::size_t at = 0; at < index.slots.size(); ++at) {
      const NameIndex::Slot& slot = index.slots[at];
      if (slot.item != 0 && ((at - slot.hash) & mask) > 1) ++far;
    }
    EXPECT_LT(far, static_cast<std::size_t>(count) / 5) << form;
  }
}

}  // namespace
}  // namespace quillbox
