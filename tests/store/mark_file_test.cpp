/*
 * Pins down how sets of log marks become the bytes of a mark file, are read back, picked by store
 * and brought up to date. Sets built in memory go through mark_file_content() to read_mark_file(),
 * which must give back equal marks or refuse the bytes with a reason and no sets.
 * marks_for_store() then picks a set by its store fingerprint; one read from the older form has to
 * pass through adopt_older_store_form() before that lookup finds it. The last tests cover
 * set_log_mark(), which changes a set in place, and the fingerprints underneath.
 */
#include "store/mark_file.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

// The first half of the identity is the same for each mark, so two marks are of one file just when
// `file` is equal. Adding "tail" to the sample keeps head and tail different, so a reader that
// swapped them would be noticed. `whole` stays unset, as only marks of the older form carry it.
LogMark mark(std::uint64_t file, std::uint64_t bytes, std::string_view sample) {
  LogMark m;
  m.file = FileIdentity{2049, file};
  m.bytes = bytes;
  m.head = fingerprint_of(sample);
  m.tail = fingerprint_of(std::string(sample) + "tail");
  return m;
}

// The second mark has blanks in its name and a count of 0, so the round trip also covers a name
// that can't be split at blanks and a log of which nothing was counted.
MarkSet sample_set(bool with_store) {
  MarkSet set;
  if (with_store) set.store = fingerprint_of("store");
  set.logs.push_back({"CALLER1", mark(12, 1048576, "one")});
  set.logs.push_back({"NIGHT LOG 2", mark(13, 0, "")});
  return set;
}

TEST(MarkFile, ReadsBackWhatItWrites) {
  const MarkSet newest = sample_set(true);
  const MarkSet older = sample_set(false);
  const std::string bytes = mark_file_content(newest, &older);
  EXPECT_EQ(bytes.substr(0, 18), "QUILLBOX MARKS 2\r\n");
  MarkFile read;
  std::string why;
  ASSERT_TRUE(read_mark_file(bytes, read, why)) << why;
  ASSERT_EQ(read.sets.size(), 2u);
  EXPECT_EQ(read.sets[0].store, newest.store);
  EXPECT_EQ(read.sets[1].store, std::nullopt);
  ASSERT_EQ(read.sets[0].logs.size(), 2u);
  EXPECT_EQ(read.sets[0].logs[0].log_name, "CALLER1");
  EXPECT_EQ(read.sets[0].logs[0].mark, newest.logs[0].mark);
  EXPECT_EQ(read.sets[0].logs[1].mark, newest.logs[1].mark);
  // The pointers must lead into `read` itself. No store is a key of its own that matches the set
  // written without one, and an unknown fingerprint gives null, not the newest set.
  EXPECT_EQ(marks_for_store(read, newest.store), &read.sets[0]);
  EXPECT_EQ(marks_for_store(read, std::nullopt), &read.sets[1]);
  EXPECT_EQ(marks_for_store(read, fingerprint_of("other")), nullptr);
}

// Any change to the file is seen, by its check line or its form.
TEST(MarkFile, RefusesDamage) {
  const std::string good = mark_file_content(sample_set(true), nullptr);
  const std::size_t log_line = good.find("LOG ");
  // This finds the second mark line because the first mark's name, CALLER1, does not hold "LOG ";
  // the name NIGHT LOG 2 does, but it comes later.
  const std::size_t second_log = good.find("LOG ", log_line + 1);
  std::string digit_changed = good;
  const std::size_t digit = good.find("1048576");
  // Turns 1048576 into 1048575, still a well-formed count, so the form of the line alone can't
  // give the change away.
  digit_changed[digit + 6] = '5';
  std::string fingerprint_changed = good;
  // Flipping the lowest bit changes the character whatever it was, so this row can't turn out
  // equal to the good file by chance.
  fingerprint_changed[good.find(' ', log_line + 20) + 1] ^= 1;
  const std::string line_lost = good.substr(0, second_log) + good.substr(good.find("CHECK"));
  const std::string line_added = good.substr(0, second_log) +
                                 good.substr(log_line, second_log - log_line) +
                                 good.substr(second_log);
  // A well-formed fingerprint, so that the older-form rows are refused for the fault they name and
  // not for this field.
  const std::string older_fp = fingerprint_text(fingerprint_of("x"));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one digit of a count changed", digit_changed},
      {"one digit of a fingerprint changed", fingerprint_changed},
      {"a mark line lost", line_lost},
      {"a mark line added", line_added},
      {"the check line lost", good.substr(0, good.find("CHECK"))},
      {"cut short", good.substr(0, good.size() - 3)},
      {"a line after the check", good + "X\r\n"},
      {"LF line ends", "QUILLBOX MARKS 2\nSTORE NONE\nCHECK 0\n"},
      {"another version", "QUILLBOX MARKS 3\r\nSTORE NONE\r\n"},
      {"older form: a mark before any store",
       "QUILLBOX MARKS 1\r\nLOG 1 " + older_fp + " A\r\nEND\r\n"},
      {"older form: a bad count",
       "QUILLBOX MARKS 1\r\nSTORE NONE\r\nLOG 1x " + older_fp + " A\r\nEND\r\n"},
      {"older form: one name twice", "QUILLBOX MARKS 1\r\nSTORE NONE\r\nLOG 1 " + older_fp +
                                         " A\r\nLOG 2 " + older_fp + " A\r\nEND\r\n"},
      {"older form: no END", "QUILLBOX MARKS 1\r\nSTORE NONE\r\n"},
      {"three sets", "QUILLBOX MARKS 1\r\nSTORE NONE\r\nSTORE NONE\r\nSTORE NONE\r\nEND\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkFile read;
    std::string why;
    EXPECT_FALSE(read_mark_file(c.bytes, read, why));
    EXPECT_FALSE(why.empty());
    // Some rows go wrong only after a good mark line, such as the name given twice; what was read
    // up to there must not be left in `read`.
    EXPECT_TRUE(read.sets.empty());
  }
}

// Marks of the older form keep their whole-log fingerprints and their store
// fingerprint over the whole file, which the store found turns into the
// new form when it is that file.
TEST(MarkFile, ReadsTheOlderForm) {
  const std::string store = "BBS\r\nMARCH 7, 1992\r\nGAMES\r\n 1\r\n 0\r\n";
  const std::string log_fp = fingerprint_text(fingerprint_of("AB\r\n"));
  const std::string bytes = "QUILLBOX MARKS 1\r\nSTORE " + fingerprint_text(fingerprint_of(store)) +
                            "\r\nLOG 4 " + log_fp + " CALLER1\r\nSTORE NONE\r\nEND\r\n";
  MarkFile read;
  std::string why;
  ASSERT_TRUE(read_mark_file(bytes, read, why)) << why;
  ASSERT_EQ(read.sets.size(), 2u);
  ASSERT_EQ(read.sets[0].logs.size(), 1u);
  EXPECT_EQ(read.sets[0].logs[0].mark.whole, fingerprint_of("AB\r\n"));
  // The fingerprint in the file was taken over the header lines too, so it can't equal
  // store_fingerprint() of the same bytes until it is adopted.
  EXPECT_EQ(marks_for_store(read, store_fingerprint(store)), nullptr);
  adopt_older_store_form(read, store);
  EXPECT_EQ(marks_for_store(read, store_fingerprint(store)), &read.sets[0]);
  EXPECT_EQ(marks_for_store(read, std::nullopt), nullptr);  // not the store now
}

TEST(MarkFile, TheStoreFingerprintLeavesOutTheHeaderLines) {
  const std::string triples = "GAMES\r\n 1\r\n 0\r\n";
  // Both the name and the date differ here, and the marks of a store must still be found after
  // such a change; below, one count going from 1 to 2 has to tell the stores apart.
  EXPECT_EQ(store_fingerprint("BBS\r\nMARCH 7, 1992\r\n" + triples),
            store_fingerprint("HILL TOP BBS\r\nJANUARY 1, 2027\r\n" + triples));
  EXPECT_NE(store_fingerprint("BBS\r\nMARCH 7, 1992\r\n" + triples),
            store_fingerprint("BBS\r\nMARCH 7, 1992\r\nGAMES\r\n 2\r\n 0\r\n"));
}

TEST(MarkFile, SetLogMarkPutsTheFileFirstOnceAndKeepsTheBound) {
  MarkSet set = sample_set(true);
  // The entry replaced is CALLER1, which held file 12. The entry of file 13 stays, although it was
  // put in under the very name given here: the file decides, not the name.
  set_log_mark(set, "NIGHT LOG 2", mark(12, 5, "five"));  // file 12 under another name
  ASSERT_EQ(set.logs.size(), 2u);
  EXPECT_EQ(set.logs[0].log_name, "NIGHT LOG 2");
  EXPECT_EQ(set.logs[0].mark.bytes, 5u);
  EXPECT_EQ(set.logs[1].mark.file.file, 13u);
  set_log_mark(set, "CALLER3", mark(14, 7, "seven"));
  ASSERT_EQ(set.logs.size(), 3u);
  EXPECT_EQ(set.logs[0].log_name, "CALLER3");
  // An older-form mark is replaced by the one of its name.
  LogMark older;
  older.bytes = 4;
  older.whole = fingerprint_of("AB\r\n");
  // This mark has no file identity set, so the name is all it can be matched by. It goes in last,
  // at index 3; once replaced, the new mark is in front and index 3 holds one without `whole`.
  set.logs.push_back({"OLD", older});
  set_log_mark(set, "OLD", mark(15, 9, "nine"));
  EXPECT_EQ(set.logs.size(), 4u);
  EXPECT_FALSE(set.logs[3].mark.whole);
  // The name stays the same but the file is new each time, so no call replaces an earlier mark and
  // the set would outgrow kMaxMarks if it were not cut back.
  for (std::uint64_t file = 100; file < 100 + 2 * kMaxMarks; ++file) {
    set_log_mark(set, "LOG", mark(file, 1, "x"));
  }
  ASSERT_EQ(set.logs.size(), kMaxMarks);
  EXPECT_EQ(set.logs[0].mark.file.file, 100 + 2 * kMaxMarks - 1);  // the last used first
  EXPECT_FALSE(fits_mark_name("A\rB"));
  // The length is given because a string made from the bare literal would end at the NUL and test
  // just "A".
  EXPECT_FALSE(fits_mark_name(std::string("A\0B", 3)));
  EXPECT_TRUE(fits_mark_name("NIGHT LOG"));
}

TEST(Fingerprint, TextRoundTripsAndStreamsAgree) {
  const Fingerprint f = fingerprint_of("abc");
  Fingerprint back;
  ASSERT_TRUE(fingerprint_from_text(fingerprint_text(f), back));
  EXPECT_EQ(back, f);
  // G is no hexadecimal digit, and 31 digits don't make whole bytes.
  EXPECT_FALSE(fingerprint_from_text(std::string(32, 'G'), back));
  EXPECT_FALSE(fingerprint_from_text(std::string(31, '0'), back));
  FingerprintStream s;
  fingerprint_add(s, "a");
  FingerprintStream copy;
  // The copy is taken between the two adds: it must keep the state after "a" while the first
  // stream goes on to "abc", so the two can't share their state.
  fingerprint_copy(s, copy);
  fingerprint_add(s, "bc");
  EXPECT_EQ(fingerprint_now(s), f);
  EXPECT_EQ(fingerprint_now(copy), fingerprint_of("a"));
  EXPECT_NE(fingerprint_of("abd"), f);
}

}  // namespace
}  // namespace quillbox
