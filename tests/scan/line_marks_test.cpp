// The search kernel: the marks and CRs it finds in hand-made runs, and the
// fastest kernel against the plain one, mark for mark and CR for CR, over
// random bytes and bytes full of what the kernel looks for, at every run
// length and every start within a word.
#include "scan/line_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillbox {
namespace {

// A run held with the byte before it and padding after it, as mark_run()
// wants it.
struct HeldRun {
  std::vector<unsigned char> bytes;
  HeldRun(const std::string& run, unsigned char before, unsigned char padding = 0)
      : bytes(1 + run.size() + kMarkPadding, padding) {
    bytes[0] = before;
    std::copy(run.begin(), run.end(), bytes.begin() + 1);
  }
  const unsigned char* data() const { return bytes.data() + 1; }
};

std::vector<std::size_t> marks_of(const MarkedBytes& m) {
  return {m.marks.get(), m.marks.get() + m.mark_count};
}

std::vector<std::size_t> crs_of(const MarkedBytes& m, std::size_t n) {
  std::vector<std::size_t> at;
  for (std::size_t i = next_bit(m.crs.data(), 0); i < n; i = next_bit(m.crs.data(), i + 1)) {
    at.push_back(i);
  }
  return at;
}

struct Case {
  const char* what;
  std::string run;
  unsigned char before;
  std::vector<std::size_t> marks;
  std::vector<std::size_t> crs;
};

TEST(LineMarks, MarksAndCrsOfHandMadeRuns) {
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"nothing", "Logoff\r\n", 'x', {}, {6}},
      {"both texts, any case",
       "A (1) cOnFeReNcE jOiNeD\r\nMESSAGE LEFT: x\r\n",
       0,
       {15, 31},
       {23, 40}},
      {"near misses", "ce k ge m de j cf j ce  j\r", 0, {}, {25}},
      {"the letters the scanner turns away", "ce h ge n", 0, {1, 6}, {}},
      {"NUL and Ctrl-Z", "a\0b\x1a"s, 0, {1, 3}, {}},
      {"a lone LF, and an LF after a CR", "a\nb\r\nc", 0, {1}, {3}},
      {"an LF at the start after a CR before the run", "\nab", '\r', {}, {}},
      {"an LF at the start after another byte", "\nab", 'x', {0}, {}},
      {"a text on the byte before the run", "E JOINED", 'c', {0}, {}},
      {"a CR at the end", "abc\r", 0, {}, {3}},
  };
  for (MarkKernel kernel : {MarkKernel::kPlain, MarkKernel::kBest}) {
    for (const Case& c : cases) {
      HeldRun held(c.run, c.before);
      MarkedBytes m;
      mark_run(held.data(), c.run.size(), kernel, m);
      EXPECT_EQ(marks_of(m), c.marks) << c.what;
      EXPECT_EQ(crs_of(m, c.run.size()), c.crs) << c.what;
      EXPECT_EQ(m.marks[m.mark_count], c.run.size()) << c.what << ": the stop";
    }
  }
}

// Nothing past the run's end is marked or noted as a CR, whatever the
// padding holds; the CRs' stop is at the end.
TEST(LineMarks, NothingPastTheRunsEnd) {
  for (MarkKernel kernel : {MarkKernel::kPlain, MarkKernel::kBest}) {
    for (std::size_t n = 0; n < 130; ++n) {
      HeldRun held(std::string(n, 'x'), 0);
      for (std::size_t i = 1 + n; i < held.bytes.size(); ++i) held.bytes[i] = "\r\0\n\x1a"[i % 4];
      MarkedBytes m;
      mark_run(held.data(), n, kernel, m);
      EXPECT_EQ(m.mark_count, 0u) << "length " << n;
      for (std::size_t i = n; i < 64 * m.crs.size(); ++i) {
        ASSERT_EQ(m.crs[i / 64] >> (i % 64) & 1, i == n ? 1u : 0u)
            << "length " << n << ", byte " << i;
      }
    }
  }
}

// The two searches over a map, at and across word boundaries: CRs at 0,
// 63, 64 and 130 of a run of 200 bytes, whose stop is at 200.
TEST(LineMarks, SearchesOverTheCrMap) {
  std::string run(200, 'x');
  for (std::size_t at : {0, 63, 64, 130}) run[at] = '\r';
  HeldRun held(run, 0);
  MarkedBytes m;
  mark_run(held.data(), run.size(), MarkKernel::kPlain, m);
  const std::uint64_t* crs = m.crs.data();
  const std::vector<std::pair<std::size_t, std::size_t>> next = {
      {0, 0}, {1, 63}, {63, 63}, {64, 64}, {65, 130}, {131, 200}, {200, 200}};
  for (const auto& [from, want] : next) EXPECT_EQ(next_bit(crs, from), want) << "from " << from;
  struct Last {
    std::size_t from, at, want;
  };
  const std::vector<Last> last = {{0, 0, 0},     {0, 1, 1},      {0, 63, 1},      {0, 64, 64},
                                  {0, 65, 65},   {0, 128, 65},   {0, 131, 131},   {0, 200, 131},
                                  {65, 130, 65}, {66, 200, 131}, {131, 200, 131}, {140, 200, 140},
                                  {64, 64, 64},  {1, 63, 1}};
  for (const Last& c : last) {
    EXPECT_EQ(after_last_bit(crs, c.from, c.at), c.want) << "[" << c.from << ", " << c.at << ")";
  }
}

// Bytes drawn from what the kernel looks for, so that every test meets
// every neighbour, or from all 256.
std::string random_run(std::mt19937& rng, std::size_t n, bool any_byte) {
  using namespace std::string_literals;
  static const std::string kDense =
      "cCgGeE jJlLhHnN\r\n\x1a"
      "\0a"s;
  std::string run(n, ' ');
  for (char& c : run) {
    c = any_byte ? static_cast<char>(rng() & 0xFF) : kDense[rng() % kDense.size()];
  }
  return run;
}

TEST(LineMarks, BestKernelGivesThePlainKernelsMarks) {
  std::mt19937 rng(16);
  MarkedBytes plain, best;  // reused, as the scan reuses them
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = round < 200 ? static_cast<std::size_t>(round) : rng() % 1500;
    const std::string run = random_run(rng, n, round % 3 == 0);
    const unsigned char before = "\r\nxc\0"[rng() % 5];
    HeldRun held(run, before, static_cast<unsigned char>(rng() & 0xFF));
    for (std::size_t i = 1 + n; i < held.bytes.size(); ++i) {
      held.bytes[i] = static_cast<unsigned char>(random_run(rng, 1, false)[0]);
    }
    mark_run(held.data(), n, MarkKernel::kPlain, plain);
    mark_run(held.data(), n, MarkKernel::kBest, best);
    ASSERT_EQ(marks_of(best), marks_of(plain)) << "round " << round << ", length " << n;
    ASSERT_EQ(crs_of(best, n), crs_of(plain, n)) << "round " << round << ", length " << n;
    ASSERT_EQ(best.marks[best.mark_count], n);
  }
}

}  // namespace
}  // namespace quillbox
