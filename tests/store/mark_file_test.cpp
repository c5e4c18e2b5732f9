/*
 * Tests the mark file, which keeps for each log how far it was counted and a fingerprint of those
 * bytes, in sets that belong to one state of the store. Sets are built by sample_set, turned into
 * bytes by mark_file_content and read again by read_mark_file, or replaced there by damaged text.
 * The last test covers the fingerprints that the marks are made of.
 */
#include "store/mark_file.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

// Without a store the set's fingerprint stays unset. The second log has blanks in its name and a
// mark at 0 bytes, both of which must survive the file.
MarkSet sample_set(bool with_store) {
  MarkSet set;
  if (with_store) set.store = fingerprint_of("store");
  set.logs.push_back({"CALLER1", {1048576, fingerprint_of("one")}});
  set.logs.push_back({"NIGHT LOG 2", {0, fingerprint_of("")}});
  return set;
}

TEST(MarkFile, ReadsBackWhatItWrites) {
  const MarkSet newest = sample_set(true);
  const MarkSet older = sample_set(false);
  const std::string bytes = mark_file_content(newest, &older);
  // The first line is 16 characters and its CR LF, 18 bytes in all.
  EXPECT_EQ(bytes.substr(0, 18), "QUILLBOX MARKS 1\r\n");
  MarkFile read;
  long bad = 0;
  ASSERT_TRUE(read_mark_file(bytes, read, bad)) << bad;
  ASSERT_EQ(read.sets.size(), 2u);
  EXPECT_EQ(read.sets[0].store, newest.store);
  EXPECT_EQ(read.sets[1].store, std::nullopt);
  ASSERT_NE(find_log_mark(read.sets[0], "NIGHT LOG 2"), nullptr);
  EXPECT_EQ(*find_log_mark(read.sets[0], "CALLER1"), newest.logs[0].mark);
  // The result points into the sets that were read, so the address shows which set was chosen; an
  // unset store matches the set without one.
  EXPECT_EQ(marks_for_store(read, newest.store), &read.sets[0]);
  EXPECT_EQ(marks_for_store(read, std::nullopt), &read.sets[1]);
  EXPECT_EQ(marks_for_store(read, fingerprint_of("other")), nullptr);
}

TEST(MarkFile, RefusesDamage) {
  const std::string good = mark_file_content(sample_set(true), nullptr);
  const std::string fp = fingerprint_text(fingerprint_of("x"));
  struct Case {
    const char* what;
    std::string bytes;
    long line;
  };
  // The line is counted from 1. The good file has five: the heading, STORE, two LOG lines and END,
  // so a damaged or absent END is reported at 5 and text after it at 6.
  const Case cases[] = {
      {"empty", "", 1},
      {"cut short", good.substr(0, good.size() - 3), 5},
      {"no END", good.substr(0, good.size() - 5), 5},
      {"LF line ends", "QUILLBOX MARKS 1\nSTORE NONE\nEND\n", 1},
      {"another version", "QUILLBOX MARKS 2\r\nSTORE NONE\r\nEND\r\n", 1},
      {"a mark before any store", "QUILLBOX MARKS 1\r\nLOG 1 " + fp + " A\r\nEND\r\n", 2},
      {"a bad count", "QUILLBOX MARKS 1\r\nSTORE NONE\r\nLOG 1x " + fp + " A\r\nEND\r\n", 3},
      {"a bad fingerprint",
       "QUILLBOX MARKS 1\r\nSTORE NONE\r\nLOG 1 Z" + fp.substr(1) + " A\r\nEND\r\n", 3},
      {"no name", "QUILLBOX MARKS 1\r\nSTORE NONE\r\nLOG 1 " + fp + " \r\nEND\r\n", 3},
      {"one name twice",
       "QUILLBOX MARKS 1\r\nSTORE NONE\r\nLOG 1 " + fp + " A\r\nLOG 2 " + fp + " A\r\nEND\r\n", 4},
      {"three sets", "QUILLBOX MARKS 1\r\nSTORE NONE\r\nSTORE NONE\r\nSTORE NONE\r\nEND\r\n", 4},
      {"after END", good + "X\r\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkFile read;
    long bad = 0;
    EXPECT_FALSE(read_mark_file(c.bytes, read, bad));
    EXPECT_EQ(bad, c.line);
    // A refused file must not leave the sets read before the damage.
    EXPECT_TRUE(read.sets.empty());
  }
}

TEST(MarkFile, SetLogMarkReplacesOrAppends) {
  MarkSet set = sample_set(true);
  set_log_mark(set, "CALLER1", {5, fingerprint_of("five")});
  set_log_mark(set, "CALLER3", {7, fingerprint_of("seven")});
  ASSERT_EQ(set.logs.size(), 3u);
  // The known log is changed in its place and the new one goes to the end.
  EXPECT_EQ(set.logs[0].mark.bytes, 5u);
  EXPECT_EQ(set.logs[2].log_name, "CALLER3");
  EXPECT_FALSE(fits_mark_name("A\rB"));
  EXPECT_FALSE(fits_mark_name(std::string("A\0B", 3)));
  EXPECT_TRUE(fits_mark_name("NIGHT LOG"));
}

TEST(Fingerprint, TextRoundTripsAndStreamsAgree) {
  const Fingerprint f = fingerprint_of("abc");
  Fingerprint back;
  ASSERT_TRUE(fingerprint_from_text(fingerprint_text(f), back));
  EXPECT_EQ(back, f);
  // The text is 32 hex digits: G is not one, and 31 digits are one too few.
  EXPECT_FALSE(fingerprint_from_text(std::string(32, 'G'), back));
  EXPECT_FALSE(fingerprint_from_text(std::string(31, '0'), back));
  FingerprintStream s;
  fingerprint_add(s, "a");
  FingerprintStream copy;
  // The copy is taken after "a" and must not follow when the first stream goes on to "abc".
  fingerprint_copy(s, copy);
  fingerprint_add(s, "bc");
  EXPECT_EQ(fingerprint_now(s), f);
  EXPECT_EQ(fingerprint_now(copy), fingerprint_of("a"));
  EXPECT_NE(fingerprint_of("abd"), f);
}

}  // namespace
}  // namespace quillbox
