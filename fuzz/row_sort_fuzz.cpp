// The row sort on tables and settings made from the input.
//
// The first 16 bytes are the settings and the table's shape; the rest is
// the table: texts separated by 0xFF bytes, or fixed-size elements.
//
// Tables of texts are checked against the second transcription of the sort's
// steps (support/row_sort_reference.h): the same result, the same rows in the
// same places, the same work size written back. Every table, of texts or of
// fixed-size elements, must come out as a permutation of what went in, with
// nothing outside the range moved, and in order by its key wherever the
// result is 0.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "support/row_sort_reference.h"
#include "toolkit/row_sort.h"
#include "toolkit/toolkit_settings.h"

namespace {

using quillbox::ToolkitSettings;

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::int16_t int16() {
    auto low = byte();
    auto high = byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
};

// Values near the edges are the interesting ones; the byte picks one.
int lower_bound_of(std::uint8_t b) {
  static const int kBounds[] = {0, 1, -1, 7, -3, 32767, -32768, -32770, 40000, -40000};
  return b < 200 ? b % 4 : kBounds[b % 10];
}

std::int16_t row_near(std::int16_t raw, int lower, std::size_t count, std::uint8_t mode) {
  // Mostly near the table's ends, sometimes anywhere.
  long long value = raw;
  if (mode % 4 == 0) value = lower + (raw % 8);
  if (mode % 4 == 1) value = lower + static_cast<long long>(count) - 1 + (raw % 8);
  return static_cast<std::int16_t>(std::clamp<long long>(value, INT16_MIN, INT16_MAX));
}

int unsigned_compare(const unsigned char* a, std::size_t na, const unsigned char* b,
                     std::size_t nb) {
  std::size_t n = std::min(na, nb);
  int c = n == 0 ? 0 : std::memcmp(a, b, n);
  if (c != 0) return c < 0 ? -1 : 1;
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

std::size_t key_offset(const ToolkitSettings& s) {
  return s.key_column == 0 ? 0 : static_cast<std::size_t>(s.key_column - 1);
}

void check_texts(std::vector<std::string> table, int lower, ToolkitSettings settings) {
  std::vector<std::string> expected = table;
  ToolkitSettings expected_settings = settings;
  const std::int16_t expected_result =
      quillbox::testing::reference_sort(expected, lower, expected_settings);
  std::vector<std::string> actual = table;
  ToolkitSettings actual_settings = settings;
  const std::int16_t result = quillbox::row_sort(actual, lower, actual_settings);

  FUZZ_CHECK(result == expected_result);
  FUZZ_CHECK(actual == expected);
  FUZZ_CHECK(actual_settings.work_size == expected_settings.work_size);
  FUZZ_CHECK(result == 0 || result == -1 || result == -3 || result == -4);

  std::vector<std::string> a = actual;
  std::vector<std::string> b = table;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  FUZZ_CHECK(a == b);
  if (result != 0) return;

  const long long first = std::max<long long>(settings.first_row, lower);
  const long long last =
      std::min<long long>(settings.last_row, lower + static_cast<long long>(table.size()) - 1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const long long index = lower + static_cast<long long>(i);
    if (index < first || index > last) FUZZ_CHECK(actual[i] == table[i]);
  }
  const std::size_t s = key_offset(settings);
  for (long long index = first; index < last; ++index) {
    const std::string& x = actual[static_cast<std::size_t>(index - lower)];
    const std::string& y = actual[static_cast<std::size_t>(index + 1 - lower)];
    // Result 0 means every row of the range had a key window.
    FUZZ_CHECK(x.size() > s && y.size() > s);
    std::size_t nx = x.size() - s;
    std::size_t ny = y.size() - s;
    if (settings.key_length > 0) {
      const auto k = static_cast<std::size_t>(settings.key_length);
      FUZZ_CHECK(nx >= k && ny >= k);
      nx = ny = k;
    }
    const int order = unsigned_compare(reinterpret_cast<const unsigned char*>(x.data()) + s, nx,
                                       reinterpret_cast<const unsigned char*>(y.data()) + s, ny);
    FUZZ_CHECK(settings.descending == 0 ? order <= 0 : order >= 0);
  }
}

// The key of element `e` as a number, for the kinds that compare numbers;
// false for a NaN, which orders against nothing.
bool numeric_key(const unsigned char* e, std::size_t w, int kind, long double& value) {
  std::uint64_t bits = 0;
  for (std::size_t n = w; n-- > 0;) bits = (bits << 8) | e[n];
  if (kind == 1) {
    double d = w == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)))
                      : std::bit_cast<double>(bits);
    if (std::isnan(d)) return false;
    value = d;
    return true;
  }
  switch (w) {
    case 2:
      value = static_cast<std::int16_t>(bits);
      break;
    case 4:
      value = static_cast<std::int32_t>(bits);
      break;
    default:
      value = static_cast<long double>(static_cast<std::int64_t>(bits));
      break;
  }
  return true;
}

void check_fixed(std::vector<unsigned char> bytes, std::size_t element_size, int lower,
                 ToolkitSettings settings, bool has_nan) {
  std::vector<unsigned char> before = bytes;
  const std::int16_t result =
      quillbox::row_sort_fixed(std::span<unsigned char>(bytes), element_size, lower, settings);
  FUZZ_CHECK(result >= -4 && result <= 0 && result != -2);

  const std::size_t count = element_size == 0 ? 0 : bytes.size() / element_size;
  auto elements = [&](const std::vector<unsigned char>& v) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
      out.emplace_back(reinterpret_cast<const char*>(v.data()) + i * element_size, element_size);
    }
    return out;
  };
  std::vector<std::string> a = elements(bytes);
  std::vector<std::string> b = elements(before);
  // Bytes after the last whole element are not part of the table.
  FUZZ_CHECK(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(count * element_size),
                        bytes.end(),
                        before.begin() + static_cast<std::ptrdiff_t>(count * element_size)));
  std::vector<std::string> sorted_a = a;
  std::vector<std::string> sorted_b = b;
  std::sort(sorted_a.begin(), sorted_a.end());
  std::sort(sorted_b.begin(), sorted_b.end());
  FUZZ_CHECK(sorted_a == sorted_b);
  if (result != 0 || count == 0) return;

  const long long first = std::max<long long>(settings.first_row, lower);
  const long long last =
      std::min<long long>(settings.last_row, lower + static_cast<long long>(count) - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const long long index = lower + static_cast<long long>(i);
    if (index < first || index > last) FUZZ_CHECK(a[i] == b[i]);
  }
  // A NaN equals everything, so a table holding one has no order to check.
  if (last <= first || has_nan) return;

  // The sort said 0 and compared at least once, so the window is one it takes.
  FUZZ_CHECK(settings.key_column >= 0 && settings.key_length >= 0);
  const int kind = settings.compare_kind == 1 ? 1 : settings.compare_kind == 2 ? 2 : 0;
  const std::size_t s = key_offset(settings);
  std::size_t w =
      settings.key_length != 0 ? static_cast<std::size_t>(settings.key_length) : element_size;
  FUZZ_CHECK(s < element_size);
  if (kind == 2 && settings.key_length == 0) w = element_size - s;
  FUZZ_CHECK(w <= element_size - s);
  for (long long index = first; index < last; ++index) {
    const auto* x =
        reinterpret_cast<const unsigned char*>(a[static_cast<std::size_t>(index - lower)].data()) +
        s;
    const auto* y = reinterpret_cast<const unsigned char*>(
                        a[static_cast<std::size_t>(index + 1 - lower)].data()) +
                    s;
    int order = 0;
    if (kind == 2) {
      order = unsigned_compare(x, w, y, w);
    } else {
      long double vx = 0;
      long double vy = 0;
      FUZZ_CHECK(numeric_key(x, w, kind, vx) && numeric_key(y, w, kind, vy));
      order = vx < vy ? -1 : (vy < vx ? 1 : 0);
    }
    FUZZ_CHECK(settings.descending == 0 ? order <= 0 : order >= 0);
  }
}

bool has_nan_key(const std::vector<unsigned char>& bytes, std::size_t element_size,
                 const ToolkitSettings& settings) {
  if (settings.compare_kind != 1 || element_size == 0) return false;
  if (settings.key_column < 0 || settings.key_length < 0) return false;
  const std::size_t s = key_offset(settings);
  const std::size_t w =
      settings.key_length != 0 ? static_cast<std::size_t>(settings.key_length) : element_size;
  if ((w != 4 && w != 8) || s + w > element_size) return false;
  for (std::size_t at = 0; at + element_size <= bytes.size(); at += element_size) {
    long double v = 0;
    if (!numeric_key(bytes.data() + at + s, w, 1, v)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t shape = in.byte();
  const int lower = lower_bound_of(in.byte());
  const std::uint8_t modes = in.byte();
  const std::int16_t first_raw = in.int16();
  const std::int16_t last_raw = in.int16();
  ToolkitSettings settings;
  quillbox::toolkit_init(settings);
  settings.key_column = static_cast<std::int16_t>(static_cast<std::int8_t>(in.byte()));
  settings.key_length = static_cast<std::int16_t>(static_cast<std::int8_t>(in.byte()));
  settings.descending = static_cast<std::int16_t>(in.byte() % 3);
  settings.compare_kind = static_cast<std::int16_t>(in.byte() % 4);
  const std::uint8_t work = in.byte();
  settings.work_size = work < 128 ? 0 : (work < 192 ? work % 64 : 0x10000 + work % 64);
  in.byte();  // spare
  in.byte();
  in.byte();
  const std::uint8_t* rest = data + std::min(in.at, size);
  const std::size_t rest_size = size - std::min(in.at, size);

  if (shape % 4 != 3) {
    // A table of texts.
    std::vector<std::string> table;
    std::string row;
    for (std::size_t i = 0; i < rest_size; ++i) {
      if (rest[i] == 0xFF) {
        table.push_back(row);
        row.clear();
      } else {
        row.push_back(static_cast<char>(rest[i]));
      }
    }
    if (rest_size > 0) table.push_back(row);
    settings.first_row = row_near(first_raw, lower, table.size(), modes);
    settings.last_row =
        row_near(last_raw, lower, table.size(), static_cast<std::uint8_t>(modes >> 2));
    // The program's own call, now and then: rows 1 to the count, 25 columns.
    if (shape % 4 == 2) {
      settings.first_row = 1;
      settings.last_row = static_cast<std::int16_t>(std::min<std::size_t>(table.size(), 32767));
      settings.key_column = 1;
      settings.key_length = 25;
      settings.descending = 0;
      settings.work_size = 0;
      check_texts(table, 0, settings);
      return 0;
    }
    check_texts(table, lower, settings);
  } else {
    const std::size_t element_size = (shape >> 2) % 17;
    std::vector<unsigned char> bytes(rest, rest + rest_size);
    const std::size_t count = element_size == 0 ? 0 : bytes.size() / element_size;
    settings.first_row = row_near(first_raw, lower, count, modes);
    settings.last_row = row_near(last_raw, lower, count, static_cast<std::uint8_t>(modes >> 2));
    const bool has_nan = has_nan_key(bytes, element_size, settings);
    check_fixed(bytes, element_size, lower, settings, has_nan);
  }
  return 0;
}
