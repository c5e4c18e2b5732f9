// A second transcription of the row sort's steps, written plainly and apart
// from the one in toolkit/row_sort.cpp: gotos for each "go to" of the steps,
// a std::vector for the boundary stack, 64-bit indices, byte-by-byte
// comparison. Tables of texts only. The row sort tests and the row sort fuzz
// target check the real sort against it: same result, same rows in the same
// places, same work size written back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/toolkit_settings.h"

namespace quillbox::testing {

inline long long floor_half(long long value) {
  return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

struct ReferenceTexts {
  std::vector<std::string>* table;
  long long lower;
  long long s;
  long long k;
  bool descending;
  bool failed = false;

  const std::string& row(long long index) const {
    return (*table)[static_cast<std::size_t>(index - lower)];
  }

  // -1 smaller, 0 equal, 1 greater; sets `failed` for a row too short.
  int compare(long long a, long long b) {
    if (a == b) return 0;
    const std::string& x = row(a);
    const std::string& y = row(b);
    const long long nx = static_cast<long long>(x.size());
    const long long ny = static_cast<long long>(y.size());
    if (s < 0 || k < 0 || nx <= s || ny <= s) {
      failed = true;
      return 0;
    }
    int result = 0;
    if (k > 0) {
      if (nx < s + k || ny < s + k) {
        failed = true;
        return 0;
      }
      for (long long j = s; j < s + k && result == 0; ++j) {
        const auto bx = static_cast<unsigned char>(x[static_cast<std::size_t>(j)]);
        const auto by = static_cast<unsigned char>(y[static_cast<std::size_t>(j)]);
        if (bx != by) result = bx < by ? -1 : 1;
      }
    } else {
      long long j = s;
      while (j < nx && j < ny && result == 0) {
        const auto bx = static_cast<unsigned char>(x[static_cast<std::size_t>(j)]);
        const auto by = static_cast<unsigned char>(y[static_cast<std::size_t>(j)]);
        if (bx != by) result = bx < by ? -1 : 1;
        ++j;
      }
      if (result == 0 && nx != ny) result = nx < ny ? -1 : 1;
    }
    return descending ? -result : result;
  }

  void exchange(long long a, long long b) {
    std::swap((*table)[static_cast<std::size_t>(a - lower)],
              (*table)[static_cast<std::size_t>(b - lower)]);
  }
};

inline std::int16_t reference_sort(std::vector<std::string>& table, int lower_bound,
                                   ToolkitSettings& settings) {
  if (table.size() > 65535) return -3;
  const long long lower = lower_bound;
  const long long upper = lower + static_cast<long long>(table.size()) - 1;
  long long first = settings.first_row;
  if (first < lower) first = lower;
  long long last = settings.last_row;
  if (last > upper) last = upper;
  if (last < first) return -4;
  if (last == first) return 0;

  const unsigned low = static_cast<unsigned>(settings.work_size) % 65536u;
  long long work_bytes = 0;
  if (low >= 16) {
    work_bytes = low - low % 16;
  } else {
    work_bytes = last - first;
    if (work_bytes < 1040) work_bytes = 1040;
  }
  const std::size_t entries = static_cast<std::size_t>(work_bytes / 2);
  std::vector<long long> stack;

  ReferenceTexts rows{&table, lower, settings.key_column == 0 ? 0 : settings.key_column - 1,
                      settings.key_length, settings.descending != 0};

  stack.push_back(last + 1);
  long long lo = first;
  long long hi = last + 1;
  long long p = 0;
  long long i = 0;
  long long q = 0;
step2:
  if (hi - lo < 3) goto step3;
  p = floor_half(lo + hi - 1);
  i = lo - 1;
scan_up:
  i = i + 1;
  if (i == hi) goto met;
  if (rows.compare(i, p) <= 0) {
    if (rows.failed) return -1;
    goto scan_up;
  }
  if (rows.failed) return -1;
scan_down:
  hi = hi - 1;
  if (hi == i) goto met;
  if (rows.compare(hi, p) >= 0) {
    if (rows.failed) return -1;
    goto scan_down;
  }
  if (rows.failed) return -1;
  rows.exchange(i, hi);
  goto scan_up;
met:
  q = p < i ? i - 1 : i;
  if (p != q) rows.exchange(p, q);
  if (stack.size() == entries) {
    settings.work_size = static_cast<std::int32_t>(entries * 2);
    return -3;
  }
  stack.push_back(q);
  hi = q;
  goto step2;
step3:
  if (hi - lo == 2) {
    const int order = rows.compare(lo, lo + 1);
    if (rows.failed) return -1;
    if (order > 0) rows.exchange(lo, lo + 1);
  }
  lo = stack.back() + 1;
  stack.pop_back();
  if (stack.empty()) return 0;
  hi = stack.back();
  goto step2;
}

}  // namespace quillbox::testing
