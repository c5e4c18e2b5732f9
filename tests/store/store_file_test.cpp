#include "store/store_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // for the tests tests/windows/left_out.txt leaves out
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "common/run_stop.h"
#include "common/text.h"
#include "scan/scanner.h"
#include "store/cnames.h"
#include "support/harness.h"
#include "support/store_read.h"

namespace quillbox {
namespace {

using testing::crlf;
using testing::read_store_back;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Store {
  std::string bbs_name;
  std::string start_date;
  StoredTallies stored;
};

Store read_bytes(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "QUILLBOX.DAT");
  Store s;
  read_store(reader, s.bbs_name, s.start_date, s.stored);
  return s;
}

std::vector<StoreTriple> read_back_bytes(const std::string& bytes) {
  TextReader reader;
  open_reader_memory(reader, bytes, "QUILLBOX.DAT");
  std::vector<StoreTriple> triples;
  read_store_back(reader, triples);
  return triples;
}

// The index is given the entry's number before the entry is added, while size() still equals that
// number. Names and entries have to stay in step like this for a look-up by name to reach the
// right counts.
LogTallies log_of(const std::vector<ConferenceTally>& entries) {
  LogTallies log;
  for (const ConferenceTally& e : entries) {
    log.index.emplace(e.name, log.entries.size());
    log.entries.push_back(e);
  }
  return log;
}

StoredTallies stored_of(const std::vector<ConferenceTally>& entries) {
  StoredTallies s;
  s.entries = entries;
  return s;
}

// Puts the table into one text, so that one comparison covers names, counts and order, and an
// emptied name shows as nothing before the first bar.
std::string names_and_counts(const StoredTallies& t) {
  std::string out;
  for (const ConferenceTally& e : t.entries) {
    out += "[" + e.name + "|" + std::to_string(e.joins) + "|" + std::to_string(e.messages) + "]";
  }
  return out;
}

// A count that is not negative gets a blank where the minus would be, so both limits come out 11
// characters long.
TEST(CountText, BlankOrMinusBeforeTheDigits) {
  EXPECT_EQ(count_text(0), " 0");
  EXPECT_EQ(count_text(5), " 5");
  EXPECT_EQ(count_text(-7), "-7");
  EXPECT_EQ(count_text(kMax), " 2147483647");
  EXPECT_EQ(count_text(kMin), "-2147483648");
}

TEST(CountValue, LeadingNumberOfTheLine) {
  struct Case {
    const char* line;
    std::int32_t value;
  };
  // Blanks before the number are skipped but a tab is not, and a minus must stand right before the
  // number. Reading ends at the first byte that does not fit, so " 12abc" is 12. A fraction rounds
  // to the nearest whole number and a half to the even one: 1.5 and 2.5 both give 2, 2.51 gives 3
  // and -3.5 gives -4. Values beyond 32 bits stop at the limit, and so does 2147483647.5, which
  // would round up past it.
  const Case cases[] = {
      {" 5", 5},
      {"5", 5},
      {"   -12", -12},
      {"007", 7},
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"-", 0},
      {"- 5", 0},
      {"\t5", 0},
      {" 12abc", 12},
      {"1 2", 1},
      {"-0", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"2.51", 3},
      {"2.4999", 2},
      {"3.5000", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"0.5", 0},
      {".5", 0},
      {".6", 1},
      {"7.", 7},
      {"-.", 0},
      {" 2147483647", kMax},
      {"-2147483648", kMin},
      {"2147483648", kMax},
      {"-2147483649", kMin},
      {"99999999999999999999", kMax},
      {"-99999999999999999999", kMin},
      {"2147483647.5", kMax},
  };
  for (const Case& c : cases) EXPECT_EQ(count_value(c.line), c.value) << '"' << c.line << '"';
}

// The log's conferences come first in the log's order, then the stored ones that are left in
// theirs. GAMES (4) adds up to 0 + 1 joins and 4 + 1 messages; CHAT (5) is new and keeps its own
// counts.
TEST(StoreContent, MergeExample) {
  StoredTallies stored = stored_of({{"SALES (2)", 5, 2}, {"TECH (3)", 1, 1}, {"GAMES (4)", 0, 4}});
  LogTallies log = log_of({{"GAMES (4)", 1, 1}, {"CHAT (5)", 2, 0}});
  EXPECT_EQ(store_content("My BBS", "MARCH 7, 1992", log, stored),
            crlf({"My BBS", "MARCH 7, 1992", "GAMES (4)", " 1", " 5", "CHAT (5)", " 2", " 0",
                  "SALES (2)", " 5", " 2", "TECH (3)", " 1", " 1"}));
  // The stored tally that took up the log counts has its name emptied.
  EXPECT_EQ(names_and_counts(stored), "[SALES (2)|5|2][TECH (3)|1|1][|0|4]");
}

TEST(StoreContent, ExactNamesDuplicatesAndEmptiedNames) {
  StoredTallies stored = stored_of({{"GAMES (4)", 1, 1},
                                    {"", 9, 9},             // dropped: its counts are gone
                                    {"games (4)", 2, 2},    // another conference: case counts
                                    {"GAMES (4) ", 3, 3},   // and so does a trailing blank
                                    {"GAMES (4)", 4, 4}});  // a duplicate: written unchanged
  // The first GAMES (4) takes up the log counts, 1 + 10 and 1 + 20. The second is no longer looked
  // at and follows with its 4 and 4.
  LogTallies log = log_of({{"GAMES (4)", 10, 20}});
  EXPECT_EQ(store_content("", "", log, stored),
            crlf({"", "", "GAMES (4)", " 11", " 21", "games (4)", " 2", " 2", "GAMES (4) ", " 3",
                  " 3", "GAMES (4)", " 4", " 4"}));
}

// A's joins would pass the upper limit by 5 and stay at it, while its messages are -5 + 3 = -2.
// B's joins stay at the lower limit.
TEST(StoreContent, SumsStopAtTheLimitsAndNegativeCountsStay) {
  StoredTallies stored = stored_of({{"A", kMax, -5}, {"B", kMin, 0}});
  LogTallies log = log_of({{"A", 5, 3}, {"B", 0, 1}});
  EXPECT_EQ(store_content("X", "Y", log, stored),
            crlf({"X", "Y", "A", " 2147483647", "-2", "B", "-2147483648", " 1"}));
}

// Both heading lines are written even when they are empty, since the reader takes the first two
// lines as name and date whatever they hold.
TEST(StoreContent, NothingToWriteButTheHeader) {
  StoredTallies stored;
  std::string content = store_content("", "MAY 1, 1992", LogTallies{}, stored);
  EXPECT_EQ(content, crlf({"", "MAY 1, 1992"}));
  Store s = read_bytes(content);
  EXPECT_EQ(s.bbs_name, "");
  EXPECT_EQ(s.start_date, "MAY 1, 1992");
  EXPECT_TRUE(s.stored.entries.empty());
  EXPECT_TRUE(read_back_bytes(content).empty());
}

TEST(StoreContent, RefusesALineThatWouldNotReadBack) {
  // Each name would change on the way back: a CR ends the line early, a Ctrl-Z ends the file, a
  // NUL is not kept, and 32768 characters are one too many. After the LF in "A\n" the CR of the
  // line end would be read as a character.
  for (std::string bad : {std::string("A\n"), std::string("A\rB"), std::string(32768, 'N'),
                          std::string("A\x1a"), std::string("A\0B", 3)}) {
    // Made anew for each name, because store_content changes the stored tallies.
    StoredTallies stored;
    try {
      store_content("BBS", "DATE", log_of({{bad, 1, 0}}), stored);
      ADD_FAILURE() << "accepted a name of " << bad.size() << " bytes";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, kExitDataError);
      EXPECT_NE(stop.lines.front().find("could not be read back unchanged"), std::string::npos);
    }
  }
}

TEST(StoreContent, MoreTriplesThanTheNextRunCouldReadAreRefused) {
  StoredTallies stored;
  for (std::size_t i = 0; i < kMaxTallies; ++i) stored.entries.push_back({std::to_string(i), 0, 0});
  // The first call empties the name it merges, so it works on a copy and the second call still
  // finds a full table.
  StoredTallies copy = stored;
  EXPECT_NO_THROW(store_content("B", "D", log_of({{"0", 1, 1}}), copy));  // merged: still fits
  try {
    // A name the store does not know needs a place of its own, one more than there is; the merged
    // "0" above needed none.
    store_content("B", "D", log_of({{"NEW", 1, 1}}), stored);
    ADD_FAILURE() << "wrote more than " << kMaxTallies << " triples";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitDataError);
    EXPECT_NE(stop.lines.front().find("Too many conferences"), std::string::npos);
  }
}

// Names and heading keep their case and their blanks. A count line that is no number is read as 0
// and does not stop the run, and 2.5 rounds to 2.
TEST(ReadStore, TriplesInFileOrderWithTheirValues) {
  Store s =
      read_bytes(crlf({" My bbs ", "MARCH 7, 1992", "GAMES (4)", " 1", "-5", "x", "junk", " 2.5"}));
  EXPECT_EQ(s.bbs_name, " My bbs ");
  EXPECT_EQ(s.start_date, "MARCH 7, 1992");
  EXPECT_EQ(names_and_counts(s.stored), "[GAMES (4)|1|-5][x|0|2]");
}

TEST(ReadStore, EndOfFileMarksAndLastLineEnds) {
  // Ctrl-Z after the last line ends the file: nothing behind it is read.
  Store a = read_bytes(crlf({"B", "D", "T (1)", " 1", " 2"}) +
                       "\x1a"
                       "X (2)\r\n 3\r\n");
  EXPECT_EQ(names_and_counts(a.stored), "[T (1)|1|2]");
  // A last line without its CR LF reads as if it had it.
  Store b = read_bytes("B\r\nD\r\nT (1)\r\n 1\r\n 2");
  EXPECT_EQ(names_and_counts(b.stored), "[T (1)|1|2]");
  // Three empty lines are one more triple, with an empty name, which the
  // next write drops.
  Store c = read_bytes(crlf({"B", "D", "T (1)", " 1", " 2", "", "", ""}));
  // Reading keeps the triple without a name, so the table can hold entries that will not be
  // written again.
  EXPECT_EQ(names_and_counts(c.stored), "[T (1)|1|2][|0|0]");
  EXPECT_EQ(store_content(c.bbs_name, c.start_date, LogTallies{}, c.stored),
            crlf({"B", "D", "T (1)", " 1", " 2"}));
}

TEST(ReadStore, MoreThanTheTableHoldsIsRefused) {
  std::string bytes = crlf({"B", "D"});
  // One triple more than the table holds. They share one name, and a repeated name still takes a
  // place of its own.
  for (std::size_t i = 0; i <= kMaxTallies; ++i) bytes += "N\r\n 0\r\n 0\r\n";
  try {
    read_bytes(bytes);
    ADD_FAILURE() << "read more than " << kMaxTallies << " triples";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, kExitDataError);
    EXPECT_NE(stop.lines.front().find("Too many conferences"), std::string::npos);
  }
}

TEST(ReadStore, ALineLongerThanAStoreLineIsRefused) {
  // Read on in pieces, a name of four pieces would make two triples out of
  // one, and every later triple would be shifted.
  const std::string name(3 * kMaxLineLength + 1, 'N');
  // The long line is tried as a conference name, as the first heading line and as a count, since
  // these are read at different points.
  for (const std::string& bytes :
       {crlf({"B", "D", name, " 1", " 1"}), crlf({name, "D", "T (1)", " 1", " 2", "", ""}),
        crlf({"B", "D", "T (1)", " 1", name})}) {
    try {
      read_bytes(bytes);
      ADD_FAILURE() << "read a store with a line of " << name.size() << " characters";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, kExitDataError);
      EXPECT_EQ(stop.lines,
                std::vector<std::string>{
                    "(QUILLBOX.DAT) holds a line longer than 32767 characters, so it is damaged."});
    }
  }
}

// The counts stay texts here and lose their blanks on both sides, so a blank count line gives an
// empty text and not 0.
TEST(ReadStoreBack, NamesUnchangedCountsTrimmed) {
  auto triples = read_back_bytes(crlf({"B", "D", " GAMES (4) ", " 12", "-3", "X", "  7  ", "  "}));
  ASSERT_EQ(triples.size(), 2u);
  EXPECT_EQ(triples[0].name, " GAMES (4) ");
  EXPECT_EQ(triples[0].joins, "12");
  EXPECT_EQ(triples[0].messages, "-3");
  EXPECT_EQ(triples[1].name, "X");
  EXPECT_EQ(triples[1].joins, "7");
  EXPECT_EQ(triples[1].messages, "");
}

// --- Round trip -----------------------------------------------------------

// A random text over the bytes that make line reading interesting.
std::string random_text(std::mt19937& rng, std::size_t max_length) {
  // An array of single characters, because it holds a NUL: sizeof counts every element where a
  // string length would stop early.
  static const char kBytes[] = {'A',  'z',  ' ',  '(',    ')',    '#',    ':',    '0',  '9',
                                '\n', '\r', '\t', '\x01', '\x7f', '\x80', '\xff', '\0', '\x1a'};
  std::uniform_int_distribution<std::size_t> length(0, max_length);
  // Both bounds can be drawn, so the upper one is the last index.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  std::string s(length(rng), ' ');
  for (char& c : s) c = kBytes[pick(rng)];
  return s;
}

// A random text that one store line can hold, now and then one of the
// longest a line can hold.
std::string random_storable(std::mt19937& rng, std::size_t max_length) {
  // Texts that do not fit are thrown away and drawn again, so the result is storable by the same
  // rule that the tests check.
  for (;;) {
    std::string s = random_text(rng, max_length);
    // About one draft in 40 gets 32765 to 32767 letters in front. Such a draft is kept only when
    // the random part is short enough: behind 32765 letters there is room for two characters.
    if (rng() % 40 == 0) s = std::string(kMaxLineLength - rng() % 3, 'L') + s;
    if (fits_store_line(s)) return s;
  }
}

std::int32_t random_count(std::mt19937& rng) {
  // A quarter of the counts are below 10 and a quarter lie within 2 of a limit, where sums have to
  // stop instead of wrapping. The rest come from the whole 32-bit range.
  switch (rng() % 4) {
    case 0:
      return static_cast<std::int32_t>(rng() % 10);
    case 1:
      return rng() % 2 ? kMax - static_cast<std::int32_t>(rng() % 3)
                       : kMin + static_cast<std::int32_t>(rng() % 3);
    default:
      return static_cast<std::int32_t>(rng());
  }
}

// The merge as a plain pass over the tables, for comparison.
std::vector<ConferenceTally> merged_by_hand(const LogTallies& log, StoredTallies stored) {
  // The stored tallies arrive by value, so emptying names here does not touch the caller's table,
  // which store_content needs afterwards.
  std::vector<ConferenceTally> out;
  for (const ConferenceTally& l : log.entries) {
    ConferenceTally t = l;
    for (ConferenceTally& s : stored.entries) {
      if (s.name == l.name) {
        t.joins = saturating_add(s.joins, l.joins);
        t.messages = saturating_add(s.messages, l.messages);
        // An empty name marks the entry as used up and keeps it out of the second loop. The break
        // leaves later entries of the same name as they are.
        s.name.clear();
        break;
      }
    }
    out.push_back(t);
  }
  for (const ConferenceTally& s : stored.entries) {
    if (!s.name.empty()) out.push_back(s);
  }
  return out;
}

TEST(StoreRoundTrip, WhatIsWrittenIsReadBack) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string bbs_name = random_storable(rng, 20);
    std::string start_date = random_storable(rng, 20);
    StoredTallies stored;
    std::size_t stored_count = rng() % 12;
    for (std::size_t i = 0; i < stored_count; ++i) {
      std::string name =
          (i > 0 && rng() % 4 == 0) ? stored.entries[rng() % i].name : random_storable(rng, 12);
      stored.entries.push_back({name, random_count(rng), random_count(rng)});
    }
    // Log tallies as the scanner makes them: from random lines, and from
    // names of the stored tallies so that merges happen.
    LogTallies log;
    for (std::size_t i = rng() % 10; i > 0; --i) {
      scan_line((rng() % 2 ? "MESSAGE LEFT: " : "") + random_text(rng, 16) +
                    (rng() % 2 ? " CONFERENCE JOINED" : " #1"),
                log);
    }
    for (const ConferenceTally& s : stored.entries) {
      if (rng() % 3 == 0 && !s.name.empty() && storable_name(s.name)) {
        for (std::size_t k = rng() % 3; k > 0; --k) tally(log, s.name, TallyKind::kJoin);
        tally(log, s.name, TallyKind::kMessage);
      }
    }
    for (ConferenceTally& l : log.entries) {
      if (rng() % 2) l.joins = random_count(rng);
    }

    std::vector<ConferenceTally> expected = merged_by_hand(log, stored);
    std::string content = store_content(bbs_name, start_date, log, stored);

    Store back = read_bytes(content);
    EXPECT_EQ(back.bbs_name, bbs_name);
    EXPECT_EQ(back.start_date, start_date);
    ASSERT_EQ(back.stored.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(back.stored.entries[i].name, expected[i].name) << i;
      EXPECT_EQ(back.stored.entries[i].joins, expected[i].joins) << i;
      EXPECT_EQ(back.stored.entries[i].messages, expected[i].messages) << i;
    }
    std::vector<StoreTriple> triples = read_back_bytes(content);
    ASSERT_EQ(triples.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(triples[i].name, expected[i].name) << i;
      EXPECT_EQ(triples[i].joins, trim_blanks(count_text(expected[i].joins))) << i;
      EXPECT_EQ(triples[i].messages, trim_blanks(count_text(expected[i].messages))) << i;
    }
    // A run that counts nothing writes the same bytes again.
    EXPECT_EQ(store_content(back.bbs_name, back.start_date, LogTallies{}, back.stored), content);
  }
}

// Thousands of names, short and longer than a short name's room, many stored
// twice or more, merge as the plain pass over the tables merges them: the
// first stored tally of a log name takes up its counts, in every order.
TEST(StoreContent, ManyNamesMergeAsAPlainPassDoes) {
  std::mt19937 rng(20270101);
  auto name_of = [](std::size_t n) {
    std::string name = "CONFERENCE " + std::to_string(n) + " (" + std::to_string(n % 97) + ")";
    // Every fifth name grows by 0 to 39 bytes: short names, the longest short
    // ones (32 bytes) and long ones.
    if (n % 5 == 0) name.append(n % 40, static_cast<char>('A' + n % 26));
    return name;
  };
  StoredTallies stored;
  for (std::size_t i = 0; i < 3000; ++i) {
    const std::size_t n = rng() % 3000;  // a name stored twice or more, now and then
    stored.entries.push_back({name_of(n), random_count(rng), random_count(rng)});
  }
  // 2,500 names, more than the index holds before it grows to its full size.
  LogTallies log;
  for (std::size_t i = 0; i < 2500; ++i) {
    const std::string name = name_of(i * 7919 % 5000);
    for (std::size_t k = rng() % 3; k > 0; --k) tally(log, name, TallyKind::kJoin);
    tally(log, name, TallyKind::kMessage);
  }
  std::vector<ConferenceTally> expected = merged_by_hand(log, stored);
  // The stored tallies afterwards: the first of each log name emptied.
  StoredTallies left = stored;
  for (const ConferenceTally& l : log.entries) {
    for (ConferenceTally& s : left.entries) {
      if (s.name == l.name) {
        s.name.clear();
        break;
      }
    }
  }
  const std::string content = store_content("B", "D", log, stored);
  Store back = read_bytes(content);
  ASSERT_EQ(back.stored.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(back.stored.entries[i].name, expected[i].name) << i;
    ASSERT_EQ(back.stored.entries[i].joins, expected[i].joins) << i;
    ASSERT_EQ(back.stored.entries[i].messages, expected[i].messages) << i;
  }
  EXPECT_EQ(names_and_counts(stored), names_and_counts(left));
}

#ifndef _WIN32  // POSIX only: see tests/windows/left_out.txt
// A read that fails is no end of the file: reading the store, reading it
// back and reading CNAMES each stop saying the file could not be read, not
// that it ends inside a record.
TEST(StoreReading, AFailedReadStopsAsUnreadableNotAsCutShort) {
  struct Case {
    const char* name;
    void (*read)(TextReader&);
  };
  const Case cases[] = {
      {"QUILLBOX.DAT",
       [](TextReader& r) {
         Store s;
         read_store(r, s.bbs_name, s.start_date, s.stored);
       }},
      {"QUILLBOX.DAT",
       [](TextReader& r) {
         std::vector<StoreTriple> triples;
         read_store_back(r, triples);
       }},
      {"CNAMES",
       [](TextReader& r) {
         StoredTallies stored;
         read_cnames(r, "CNAMES", stored);
       }},
  };
  for (const Case& c : cases) {
    TextReader reader;
    ASSERT_TRUE(open_reader(reader, testing::kUnreadableFile, c.name).ok())
        << "needs Linux with /proc mounted";
    try {
      c.read(reader);
      ADD_FAILURE() << c.name << ": read on as if the file had ended";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, kExitIoError) << c.name;
      EXPECT_EQ(stop.lines, std::vector<std::string>{std::string("Cannot read (") + c.name +
                                                     "): Input/output error."});
    }
  }
}

// A reader of `bytes` whose next read, once they are read, fails (EIO): the
// bytes end a page of this process's memory with nothing mapped after it,
// read through /proc/self/mem.
struct FailingAfter {
  // mmap reports failure with this value and not with null, so the destructor can tell from it
  // whether there is anything to unmap.
  void* pages = MAP_FAILED;
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  TextReader reader;

  FailingAfter(const std::string& bytes, const std::string& shown) {
    // Two pages are taken together and the second is then given back. With a single page,
    // something else might be mapped right behind it, and the read would go on instead of failing.
    pages = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The bytes have to fit into the first page. Returning early leaves the reader unopened, which
    // ready() reports to the test.
    if (pages == MAP_FAILED || bytes.size() > page) return;
    char* end = static_cast<char*>(pages) + page;
    ::munmap(end, page);
    // The last byte lands right before the hole. With pages of 4096 bytes, the 39 bytes of the
    // store below start at offset 4057.
    std::memcpy(end - bytes.size(), bytes.data(), bytes.size());
    if (!open_reader(reader, testing::kUnreadableFile, shown).ok()) return;
    // In /proc/self/mem the file offset is the memory address, so seeking to the first byte makes
    // the reader start there.
    const auto at = reinterpret_cast<std::uintptr_t>(end - bytes.size());
    if (::lseek(reader.file.fd, static_cast<off_t>(at), SEEK_SET) < 0) close_reader(reader);
  }
  // The reader is closed before its memory goes. One page is unmapped here because the constructor
  // has given back the second, and that address range may since belong to another mapping.
  ~FailingAfter() {
    close_reader(reader);
    if (pages != MAP_FAILED) ::munmap(pages, page);
  }
  bool ready() const { return reader.file.fd >= 0; }
};

// A read that fails after whole records is no end of the file either.
TEST(StoreReading, AFailedReadAfterWholeRecordsIsNoEndOfTheFile) {
  if (QUILLBOX_UNDER_EMULATOR) {
    GTEST_SKIP() << "under qemu-user, /proc/self/mem reads the emulator's memory: the page "
                    "after the records is not the unmapped one the failure needs";
  }
  struct Case {
    const char* name;
    std::string bytes;
    void (*read)(TextReader&);
  };
  const std::string store = crlf({"BBS", "MARCH 7, 1992", "GAMES (4)", " 2", " 1"});
  const Case cases[] = {
      {"QUILLBOX.DAT", store,
       [](TextReader& r) {
         Store s;
         read_store(r, s.bbs_name, s.start_date, s.stored);
       }},
      {"QUILLBOX.DAT", store,
       [](TextReader& r) {
         std::vector<StoreTriple> triples;
         read_store_back(r, triples);
       }},
      {"CNAMES", crlf(std::vector<std::string>(2 * 33, "GAMES")),
       [](TextReader& r) {
         StoredTallies stored;
         read_cnames(r, "CNAMES", stored);
       }},
  };
  for (const Case& c : cases) {
    FailingAfter file(c.bytes, c.name);
    ASSERT_TRUE(file.ready()) << "needs Linux with /proc mounted";
    try {
      c.read(file.reader);
      ADD_FAILURE() << c.name << ": the failed read was taken for the end of the file";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, kExitIoError) << c.name;
      EXPECT_EQ(stop.lines, std::vector<std::string>{std::string("Cannot read (") + c.name +
                                                     "): Input/output error."});
    }
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace quillbox
