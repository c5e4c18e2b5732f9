#include "toolkit/row_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace quillbox {
namespace {

enum class Order { kSmaller, kEqual, kGreater, kFailed };

// The boundary stack: work bytes of memory obtained from the free store for
// one call, holding bytes / 2 entries of 16 bits. An entry is a row index
// less `base` (the first row of the range), so every index of a range of up
// to 65,535 rows and the one past its end fit in 16 unsigned bits.
class BoundaryStack {
 public:
  BoundaryStack(std::int32_t bytes, std::int32_t base)
      : memory_(::operator new(static_cast<std::size_t>(bytes), std::nothrow)),
        capacity_(bytes / 2),
        base_(base) {}
  ~BoundaryStack() { ::operator delete(memory_); }
  BoundaryStack(const BoundaryStack&) = delete;
  BoundaryStack& operator=(const BoundaryStack&) = delete;

  bool obtained() const { return memory_ != nullptr; }
  std::int32_t capacity() const { return capacity_; }
  bool empty() const { return depth_ == 0; }

  // False, and nothing pushed, when all entries are in use.
  bool push(std::int32_t index) {
    if (depth_ == capacity_) return false;
    entries()[depth_++] = static_cast<std::uint16_t>(index - base_);
    return true;
  }
  std::int32_t pop() { return base_ + entries()[--depth_]; }
  std::int32_t top() const { return base_ + entries()[depth_ - 1]; }

 private:
  std::uint16_t* entries() const { return static_cast<std::uint16_t*>(memory_); }

  void* memory_;
  std::int32_t capacity_;
  std::int32_t base_;
  std::int32_t depth_ = 0;
};

// Sorting the range first..last, step for step. Rows
// gives compare(a, b) for two different indices and exchange(a, b). lo and hi
// mark the part being worked on, rows lo to hi - 1.
template <class Rows>
std::int16_t sort_range(Rows& rows, std::int32_t first, std::int32_t last, bool descending,
                        BoundaryStack& stack) {
  // Two references to the same index are equal without any test; with the
  // descending flag, smaller and greater change places.
  auto compare = [&](std::int32_t a, std::int32_t b) {
    if (a == b) return Order::kEqual;
    Order order = rows.compare(a, b);
    if (descending && order == Order::kSmaller) return Order::kGreater;
    if (descending && order == Order::kGreater) return Order::kSmaller;
    return order;
  };

  // 1. The stack holds at least 8 entries, so this push finds room.
  stack.push(last + 1);
  std::int32_t lo = first;
  std::int32_t hi = last + 1;
  for (;;) {
    // 2. Partition rows lo to hi - 1 while there are 3 or more.
    while (hi - lo >= 3) {
      // 2.1 p = (lo + hi - 1) / 2 rounded down (indices may be negative).
      const std::int32_t p = lo + (hi - 1 - lo) / 2;
      // 2.2
      std::int32_t i = lo - 1;
      for (;;) {
        // 2.3 Scan up.
        bool met = false;
        for (;;) {
          ++i;
          if (i == hi) {
            met = true;
            break;
          }
          const Order order = compare(i, p);
          if (order == Order::kFailed) return kSortRowTooShort;
          if (order == Order::kGreater) break;
        }
        if (met) break;
        // 2.4 Scan down.
        for (;;) {
          --hi;
          if (hi == i) {
            met = true;
            break;
          }
          const Order order = compare(hi, p);
          if (order == Order::kFailed) return kSortRowTooShort;
          if (order == Order::kSmaller) break;
        }
        if (met) break;
        // 2.5
        rows.exchange(i, hi);
      }
      // 2.6 The scans have met at m = i = hi.
      const std::int32_t m = i;
      const std::int32_t q = p < m ? m - 1 : m;
      if (p != q) rows.exchange(p, q);
      // 2.7
      if (!stack.push(q)) return kSortStackFull;
      hi = q;
    }
    // 3. Fewer than 3 rows remain.
    if (hi - lo == 2) {
      const Order order = compare(lo + 1, lo);
      if (order == Order::kFailed) return kSortRowTooShort;
      if (order == Order::kSmaller) rows.exchange(lo, lo + 1);
    }
    // 4.
    lo = stack.pop() + 1;
    if (stack.empty()) return kSortOk;
    hi = stack.top();
  }
}

// Set-up steps 2 to 4 and the sort, with the work-size write-back on -3.
// Rows::refusal() is set-up step 6: 0, or the result that refuses the
// comparison the settings ask for; Rows::sort() runs sort_range() on the
// rows, or on a form of them that gives the same steps.
template <class Rows>
std::int16_t sort_table(Rows& rows, std::size_t element_count, int lower_bound,
                        ToolkitSettings& settings) {
  if (element_count > kSortMaxElements) return kSortStackFull;
  const std::int64_t upper =
      std::int64_t{lower_bound} + static_cast<std::int64_t>(element_count) - 1;
  const std::int64_t first64 = std::max<std::int64_t>(settings.first_row, lower_bound);
  const std::int64_t last64 = std::min<std::int64_t>(settings.last_row, upper);
  if (last64 < first64) return kSortEmptyRange;
  if (last64 == first64) return kSortOk;
  // Both lie within the 16-bit range of first_row and last_row now.
  const auto first = static_cast<std::int32_t>(first64);
  const auto last = static_cast<std::int32_t>(last64);

  BoundaryStack stack(sort_work_bytes(settings.work_size, first, last), first);
  if (!stack.obtained()) return kSortNoWorkMemory;
  std::int16_t result = rows.refusal();
  if (result == kSortOk) result = rows.sort(first, last, settings.descending != 0, stack);
  if (result == kSortStackFull) settings.work_size = stack.capacity() * 2;
  return result;
}

Order order_of_bytes(const unsigned char* a, const unsigned char* b, std::size_t length) {
  const int difference = length == 0 ? 0 : std::memcmp(a, b, length);
  if (difference < 0) return Order::kSmaller;
  if (difference > 0) return Order::kGreater;
  return Order::kEqual;
}

template <class T>
Order order_of(T a, T b) {
  if (a < b) return Order::kSmaller;
  if (b < a) return Order::kGreater;
  return Order::kEqual;
}

// The key window offset: key column - 1, with 0 counting as 1.
std::int32_t key_start(std::int16_t key_column) {
  return key_column == 0 ? 0 : std::int32_t{key_column} - 1;
}

// The big-endian value of the 8 bytes at `p`.
std::uint64_t big_endian_word(const unsigned char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(value);
#else
    value = 0;
    for (int n = 0; n < 8; ++n) value = (value << 8) | p[n];
#endif
  }
  return value;
}

// The bits of a packed key's last word that hold key bytes, not its position.
constexpr std::uint64_t kPackedKeyMask = ~std::uint64_t{0xFFFF};

// Rows that are packed keys, keys[0] having index `base`. A comparison of two
// keys gives what comparing their windows byte by byte as unsigned values
// gives: the words hold the bytes big-endian, zero past the window, which is
// the same length for every key.
class PackedRows {
 public:
  PackedRows(PackedKey* keys, std::int64_t base) : keys_(keys), base_(base) {}

  std::int16_t refusal() const { return kSortOk; }

  Order compare(std::int32_t a, std::int32_t b) const {
    const PackedKey& x = at(a);
    const PackedKey& y = at(b);
    for (int w = 0; w < 3; ++w) {
      if (x.word[w] != y.word[w]) return x.word[w] < y.word[w] ? Order::kSmaller : Order::kGreater;
    }
    const std::uint64_t lx = x.word[3] & kPackedKeyMask;
    const std::uint64_t ly = y.word[3] & kPackedKeyMask;
    if (lx != ly) return lx < ly ? Order::kSmaller : Order::kGreater;
    return Order::kEqual;
  }

  void exchange(std::int32_t a, std::int32_t b) { std::swap(at(a), at(b)); }

  std::int16_t sort(std::int32_t first, std::int32_t last, bool descending, BoundaryStack& stack) {
    return sort_range(*this, first, last, descending, stack);
  }

 private:
  PackedKey& at(std::int32_t index) const {
    return keys_[static_cast<std::size_t>(std::int64_t{index} - base_)];
  }

  PackedKey* keys_;
  std::int64_t base_;
};

class TextRows {
 public:
  TextRows(std::vector<std::string>& table, int lower_bound, const ToolkitSettings& settings)
      : table_(table),
        lower_bound_(lower_bound),
        start_(key_start(settings.key_column)),
        length_(settings.key_length) {}

  std::int16_t refusal() const { return kSortOk; }

  Order compare(std::int32_t a, std::int32_t b) const {
    const std::string& x = at(a);
    const std::string& y = at(b);
    // A negative key column or key length leaves no valid window.
    if (start_ < 0 || length_ < 0) return Order::kFailed;
    const auto s = static_cast<std::size_t>(start_);
    if (x.size() <= s || y.size() <= s) return Order::kFailed;
    const auto* kx = reinterpret_cast<const unsigned char*>(x.data()) + s;
    const auto* ky = reinterpret_cast<const unsigned char*>(y.data()) + s;
    if (length_ > 0) {
      const auto k = static_cast<std::size_t>(length_);
      if (x.size() < s + k || y.size() < s + k) return Order::kFailed;
      return order_of_bytes(kx, ky, k);
    }
    const std::size_t rest_x = x.size() - s;
    const std::size_t rest_y = y.size() - s;
    const Order order = order_of_bytes(kx, ky, std::min(rest_x, rest_y));
    if (order != Order::kEqual) return order;
    return order_of(rest_x, rest_y);
  }

  void exchange(std::int32_t a, std::int32_t b) { std::swap(at(a), at(b)); }

  // When every row of the range holds the whole key window, and the window
  // fits a packed key, the steps run on the rows' packed keys, which compare
  // with a few word comparisons and exchange without touching the texts; the
  // texts then take the places their keys reached. No comparison of such rows
  // can fail, so the steps, and where they stop, are the same either way.
  std::int16_t sort(std::int32_t first, std::int32_t last, bool descending, BoundaryStack& stack) {
    const auto count = static_cast<std::size_t>(last - first) + 1;
    std::unique_ptr<PackedKey[]> keys;
    if (packable(first, last)) keys.reset(new (std::nothrow) PackedKey[count]);
    if (!keys) return sort_range(*this, first, last, descending, stack);
    const auto s = static_cast<std::size_t>(start_);
    const auto k = static_cast<std::size_t>(length_);
    for (std::size_t n = 0; n < count; ++n) {
      const std::string& row = at(first + static_cast<std::int32_t>(n));
      keys[n] = pack_key(reinterpret_cast<const unsigned char*>(row.data()) + s, k,
                         static_cast<std::uint16_t>(n));
    }
    PackedRows packed(keys.get(), first);
    const std::int16_t result = sort_range(packed, first, last, descending, stack);
    // Row n of the range goes where its key went: the key now at place j is
    // that of the row from place packed_position(keys[j]). Each cycle of the
    // permutation is followed once, marking a place done by its own number.
    std::string* rows = &at(first);
    for (std::size_t start = 0; start < count; ++start) {
      if (packed_position(keys[start]) == start) continue;
      std::string held = std::move(rows[start]);
      std::size_t j = start;
      for (;;) {
        const std::size_t from = packed_position(keys[j]);
        keys[j].word[3] = (keys[j].word[3] & kPackedKeyMask) | j;
        if (from == start) {
          rows[j] = std::move(held);
          break;
        }
        rows[j] = std::move(rows[from]);
        j = from;
      }
    }
    return result;
  }

 private:
  bool packable(std::int32_t first, std::int32_t last) const {
    if (start_ < 0 || length_ <= 0 || static_cast<std::size_t>(length_) > kPackedKeyBytes) {
      return false;
    }
    const std::size_t need = static_cast<std::size_t>(start_) + static_cast<std::size_t>(length_);
    for (std::int32_t index = first; index <= last; ++index) {
      if (at(index).size() < need) return false;
    }
    return true;
  }

  std::string& at(std::int32_t index) const {
    return table_[static_cast<std::size_t>(std::int64_t{index} - lower_bound_)];
  }

  std::vector<std::string>& table_;
  int lower_bound_;
  std::int32_t start_;
  std::int16_t length_;
};

class FixedRows {
 public:
  FixedRows(std::span<unsigned char> bytes, std::size_t element_size, int lower_bound,
            const ToolkitSettings& settings)
      : bytes_(bytes), element_size_(element_size), lower_bound_(lower_bound) {
    kind_ = settings.compare_kind == 1   ? Kind::kFloat
            : settings.compare_kind == 2 ? Kind::kBytes
                                         : Kind::kInteger;
    refusal_ = choose(key_start(settings.key_column), settings.key_length);
  }

  std::int16_t refusal() const { return refusal_; }

  Order compare(std::int32_t a, std::int32_t b) const {
    const unsigned char* x = element(a) + start_;
    const unsigned char* y = element(b) + start_;
    if (kind_ == Kind::kBytes) return order_of_bytes(x, y, width_);
    const std::uint64_t vx = little_endian(x);
    const std::uint64_t vy = little_endian(y);
    if (kind_ == Kind::kFloat) {
      if (width_ == 4) {
        return order_of(std::bit_cast<float>(static_cast<std::uint32_t>(vx)),
                        std::bit_cast<float>(static_cast<std::uint32_t>(vy)));
      }
      return order_of(std::bit_cast<double>(vx), std::bit_cast<double>(vy));
    }
    switch (width_) {
      case 2:
        return order_of(static_cast<std::int16_t>(vx), static_cast<std::int16_t>(vy));
      case 4:
        return order_of(static_cast<std::int32_t>(vx), static_cast<std::int32_t>(vy));
      default:
        return order_of(static_cast<std::int64_t>(vx), static_cast<std::int64_t>(vy));
    }
  }

  void exchange(std::int32_t a, std::int32_t b) {
    unsigned char* x = element(a);
    std::swap_ranges(x, x + element_size_, element(b));
  }

  std::int16_t sort(std::int32_t first, std::int32_t last, bool descending, BoundaryStack& stack) {
    return sort_range(*this, first, last, descending, stack);
  }

 private:
  enum class Kind { kInteger, kFloat, kBytes };

  // Set-up step 6 for fixed-size elements: settles start_ and width_, or
  // gives the refusal.
  std::int16_t choose(std::int32_t start, std::int16_t key_length) {
    const auto size = static_cast<std::int64_t>(element_size_);
    std::int64_t width = key_length != 0 ? key_length : size;
    if (kind_ == Kind::kBytes) {
      if (start < 0 || start >= size) return kSortRowTooShort;
      if (key_length == 0) width = size - start;
    } else {
      if (width < 2 || width > 8) return kSortRowTooShort;
      if (width == 3 || width == 5 || width == 7) return kSortRowTooShort;
      if (width == 6 || (width == 2 && kind_ == Kind::kFloat)) return kSortStackFull;
    }
    if (start < 0 || width < 1 || start + width > size) return kSortRowTooShort;
    start_ = static_cast<std::size_t>(start);
    width_ = static_cast<std::size_t>(width);
    return kSortOk;
  }

  std::uint64_t little_endian(const unsigned char* key) const {
    std::uint64_t value = 0;
    for (std::size_t n = width_; n-- > 0;) value = (value << 8) | key[n];
    return value;
  }

  unsigned char* element(std::int32_t index) const {
    const auto position = static_cast<std::size_t>(std::int64_t{index} - lower_bound_);
    return bytes_.data() + position * element_size_;
  }

  std::span<unsigned char> bytes_;
  std::size_t element_size_;
  int lower_bound_;
  Kind kind_ = Kind::kInteger;
  std::size_t start_ = 0;
  std::size_t width_ = 0;
  std::int16_t refusal_ = kSortOk;
};

}  // namespace

std::int32_t sort_work_bytes(std::int32_t work_size, std::int32_t first, std::int32_t last) {
  const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(work_size) & 0xFFFFu);
  if (low >= 16) return low & ~std::int32_t{15};
  return std::max<std::int32_t>(1040, last - first);
}

PackedKey pack_key(const unsigned char* window, std::size_t length, std::uint16_t position) {
  unsigned char bytes[sizeof(PackedKey)] = {};
  std::memcpy(bytes, window, std::min(length, kPackedKeyBytes));
  PackedKey key;
  for (int w = 0; w < 4; ++w) key.word[w] = big_endian_word(bytes + 8 * w);
  key.word[3] |= position;
  return key;
}

std::size_t packed_position(const PackedKey& key) { return key.word[3] & 0xFFFF; }

std::int16_t row_sort_packed(std::span<PackedKey> keys, int lower_bound,
                             ToolkitSettings& settings) {
  PackedRows rows(keys.data(), lower_bound);
  return sort_table(rows, keys.size(), lower_bound, settings);
}

std::int16_t row_sort(std::vector<std::string>& table, int lower_bound, ToolkitSettings& settings) {
  TextRows rows(table, lower_bound, settings);
  return sort_table(rows, table.size(), lower_bound, settings);
}

std::int16_t row_sort_fixed(std::span<unsigned char> bytes, std::size_t element_size,
                            int lower_bound, ToolkitSettings& settings) {
  const std::size_t count = element_size == 0 ? 0 : bytes.size() / element_size;
  FixedRows rows(bytes, element_size, lower_bound, settings);
  return sort_table(rows, count, lower_bound, settings);
}

}  // namespace quillbox
