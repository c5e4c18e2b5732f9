// The two producers of a line's shape, the reference byte by byte and the
// fast path's masks, must give the same shape for every line the fast path
// takes; the rules then cut the same name from it.
#include "scan/line_shape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "scan/fast_lines.h"

namespace quillbox {

static std::ostream& operator<<(std::ostream& os, const LineShape& s) {
  return os << "{size " << s.size << ", first " << s.first << ", : " << s.colon << ", ( " << s.open
            << ", ) " << s.close << ", # " << s.hash << ", joined " << s.joined << ", left "
            << s.left << ", qmail " << s.qmail << ", blank after ( " << s.blank_after_open << "}";
}

namespace {

// A line of random pieces: the texts in any letter case and near misses,
// the marks, blanks, names, and bytes the line rules treat specially.
std::string random_line(std::mt19937& rng) {
  static const std::vector<std::string> texts = {"Conference Joined",
                                                 "conference joined",
                                                 "CONFERENCE  JOINED",
                                                 "Message Left",
                                                 "MESSAGE LEFT",
                                                 "message left:",
                                                 "via qmail",
                                                 "VIA QMAIL",
                                                 "Via Qmail (",
                                                 "   ",
                                                 "Games",
                                                 "(7)",
                                                 "#12",
                                                 "E J",
                                                 "E L",
                                                 "CELL",
                                                 "ESSAGE LEFT"};
  // Single bytes: the marks, letters, a tab, a byte above 127, and the
  // bytes that end or spoil a line.
  static const std::string bytes("qQ()#: \t\xe9x\0\n\x1a", 13);
  std::string line;
  const std::size_t count = 1 + rng() % 9;
  for (std::size_t k = 0; k < count; ++k) {
    if (rng() % 2 == 0) {
      line += texts[rng() % texts.size()];
    } else {
      line += bytes[rng() % bytes.size()];
    }
  }
  return line;
}

TEST(LineShape, TheQuickPathAgreesWithTheReference) {
  std::mt19937 rng(28);
  for (EventKernel kernel : {EventKernel::kBest, EventKernel::kPortable}) {
    std::size_t taken = 0;
    const std::size_t rounds = 20000;
    for (std::size_t round = 0; round < rounds; ++round) {
      const std::string line = random_line(rng);
      LineShape quick;
      if (!quick_line_shape(line, kernel, quick)) continue;
      ++taken;
      ASSERT_EQ(quick, shape_of_line(line))
          << "line [" << line << "], kernel " << static_cast<int>(kernel);
    }
    // Most random lines hold a text and no other event: the quick path must
    // have taken many of them, or this test checks nothing.
    EXPECT_GT(taken, rounds / 10) << "kernel " << static_cast<int>(kernel);
  }
}

// The lines a BBS writes, each of which the quick path takes.
TEST(LineShape, TheQuickPathTakesTheCommonForms) {
  for (const char* line : {"Games (7) Conference Joined", "   Games (7) conference joined   ",
                           "Message Left: Games (7) to ALL", "Message Left via QMAIL (7) Games #15",
                           "Message Left: Games #3", "MESSAGE LEFT VIA QMAIL (7)X#3"}) {
    for (EventKernel kernel : {EventKernel::kBest, EventKernel::kPortable}) {
      LineShape quick;
      ASSERT_TRUE(quick_line_shape(line, kernel, quick)) << line;
      EXPECT_EQ(quick, shape_of_line(line)) << line;
    }
  }
}

// Each kernel's lanes put every byte value, at every lane, in capitals as
// capital_of() does.
TEST(LineShape, TheKernelsCapitalsAreTheRule) {
  for (EventKernel kernel : {EventKernel::kBest, EventKernel::kPortable}) {
    for (int shift = 0; shift < 256; ++shift) {
      unsigned char in[64];
      char out[64];
      for (int k = 0; k < 64; ++k) in[k] = static_cast<unsigned char>(shift + k);
      kernel_capitals(in, out, kernel);
      for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(out[k], capital_of(static_cast<char>(in[k])))
            << "byte " << int{in[k]} << " at lane " << k << ", kernel " << static_cast<int>(kernel);
      }
    }
  }
}

}  // namespace
}  // namespace quillbox
