// Which mark a callers log goes on from: one table of sets of marks, each
// row named after the rule it pins down.
#include "store/mark_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace quillbox {
namespace {

using testing::TempDir;

constexpr char kCounted[] = "AB\r\nCD\r\n";    // what the marks counted
constexpr char kLog[] = "AB\r\nCD\r\nEF\r\n";  // the log now

// Whose file a mark was taken of, and how.
enum class Whose { kOwn, kOther, kOlderForm };

struct MarkRow {
  Whose whose;
  std::size_t bytes;     // of kLog counted (0 to its size), or kOtherBytes
  std::string log_name;  // the name it was made by
};

constexpr std::size_t kOtherBytes = 99;  // bytes the log does not hold: it fits no such mark

struct ChoiceCase {
  const char* what;
  std::vector<MarkRow> marks;
  int chosen;  // the row chosen, -1 for none
  bool own;
};

LogMark mark_of(OpenLog& log, const OpenLog& other, const MarkRow& row) {
  LogMark mark = log_mark_at(log, row.bytes == kOtherBytes ? 4 : row.bytes);
  if (row.bytes == kOtherBytes) {
    mark.bytes = kOtherBytes;
  }
  if (row.whose == Whose::kOther) mark.file = other.identity;
  if (row.whose == Whose::kOlderForm) {
    mark.file = FileIdentity{};
    mark.whole = fingerprint_of(std::string_view(kLog, mark.bytes));
  }
  return mark;
}

TEST(MarkToGoOnFrom, ChoiceTable) {
  const std::size_t counted = sizeof kCounted - 1;
  const ChoiceCase cases[] = {
      {"NoMarks", {}, -1, false},
      {"AnotherFilesMarkItFits", {{Whose::kOther, counted, "COPY"}}, 0, false},
      {"OwnMarkItNoLongerFitsIsOwnButNotTaken", {{Whose::kOwn, kOtherBytes, "LOG"}}, -1, true},
      {"TheFurthestOfThoseItFits",
       {{Whose::kOwn, 4, "LOG"}, {Whose::kOther, counted, "COPY"}, {Whose::kOther, 2, "OLD"}},
       1,
       true},
      {"OfTwoAsFarItsOwnFilesWhateverTheOrder",
       {{Whose::kOther, counted, "COPY"}, {Whose::kOwn, counted, "CALLER1"}},
       1,
       true},
      {"AMarkOfNoBytesCountsOnlyForItsOwnFile", {{Whose::kOther, 0, "COPY"}}, -1, false},
      {"ItsOwnMarkOfNoBytesIsTaken", {{Whose::kOwn, 0, "LOG"}}, 0, true},
      {"AnOlderFormMarkUnderItsName", {{Whose::kOlderForm, counted, "LOG"}}, 0, true},
      {"AnOlderFormMarkUnderAnotherNameIsPassedOver",
       {{Whose::kOlderForm, counted, "COPY"}},
       -1,
       false},
  };
  TempDir dir;
  dir.write("LOG", kLog);
  dir.write("COPY", kLog);
  OpenLog log = open_callers_log(dir.file("LOG"), "LOG");
  const OpenLog other = open_callers_log(dir.file("COPY"), "COPY");
  ASSERT_FALSE(log.identity == other.identity);
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    MarkSet set;
    for (const MarkRow& row : c.marks) set.logs.push_back({row.log_name, mark_of(log, other, row)});
    bool own = !c.own;
    const LogMark* chosen = mark_to_go_on_from(set, "LOG", log, own);
    if (c.chosen < 0) {
      EXPECT_EQ(chosen, nullptr);
    } else {
      EXPECT_EQ(chosen, &set.logs[static_cast<std::size_t>(c.chosen)].mark);
    }
    EXPECT_EQ(own, c.own);
  }
}

}  // namespace
}  // namespace quillbox
