// The row sort: puts a range of a table in order by a key window.
//
// A table is indexed from `lower_bound` to lower_bound + element count - 1.
// The range is first_row..last_row of the settings block, narrowed to the
// table's bounds. The sort is the toolkit's quicksort without recursion, step
// for step, so that rows with equal keys end where those steps leave them
// (it is not stable). Its only work memory is the boundary stack of 16-bit
// row indices, obtained after the range checks and released before every
// return. Rows are moved only by exchanging two of them; nothing outside the
// range is read or changed. The sort reads first_row, last_row, key_column,
// key_length, descending, work_size and (fixed-size elements only)
// compare_kind, and writes work_size only when it returns -3 after obtaining
// its boundary stack: twice the stack's entry count, high 16 bits 0.
//
// Results: 0 sorted (also a range of one row, which takes no memory);
// -1 a row too short for the key window, or a comparison that cannot be made;
// -2 the boundary stack cannot be obtained; -3 the boundary stack is full, or
// a table the sort does not take (below); -4 the range is empty.
//
// Port decisions:
// - The toolkit's refusal of a table of more than one dimension (-3) has no
//   counterpart: both forms below take a one-dimensional table only.
// - Indices are 16-bit, as the settings fields are; the stack holds each
//   index as its 16-bit distance from the first row of the range. The port's
//   tables hold up to 32,767 rows (32,768 texts with index 0); a table of more
//   than 65,535 elements is refused with -3 before anything else, work_size
//   unchanged, since its range could span more indices than 16 bits count.
// - A negative key length leaves no valid key window: -1 at the first
//   comparison for texts, -1 at set-up for fixed-size elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolkit/toolkit_settings.h"

namespace quillbox {

enum SortResult : std::int16_t {
  kSortOk = 0,
  kSortRowTooShort = -1,  // also: a comparison that cannot be made
  kSortNoWorkMemory = -2,
  kSortStackFull = -3,  // also: a table the sort does not take
  kSortEmptyRange = -4,
};

// The largest table (element count) that either sort takes.
constexpr std::size_t kSortMaxElements = 65535;

// The bytes of the boundary stack for a call: the low 16 bits of work_size as
// an unsigned number, rounded down to a multiple of 16 when that is at least
// 16; otherwise the larger of 1040 and last - first. It holds bytes / 2
// entries.
std::int32_t sort_work_bytes(std::int32_t work_size, std::int32_t first, std::int32_t last);

// Sorts a table of texts of any length, `table[0]` having index `lower_bound`.
// Rows are always compared as text, whatever the compare kind: the key window
// starts at offset s = key_column - 1 (0 when key_column is 0) and is
// key_length bytes long, compared byte by byte as unsigned values. With
// key_length 0 it runs to the end of each text and, when one remainder is the
// beginning of the other, the shorter text is the smaller. A text with no
// byte at offset s, or (key_length > 0) fewer than s + key_length bytes,
// stops the sort with -1 at the first comparison that meets it; a negative
// key column does so at the first comparison of all.
std::int16_t row_sort(std::vector<std::string>& table, int lower_bound, ToolkitSettings& settings);

// A key window of at most kPackedKeyBytes bytes packed for comparing in a few
// steps: the window's bytes big-endian in the four words, zero past the
// window, and in the low 16 bits of the last word a position that takes no
// part in comparisons (the row's place in the caller's table).
constexpr std::size_t kPackedKeyBytes = 30;
struct PackedKey {
  std::uint64_t word[4];
};

// The packed key of the `length` bytes at `window` (at most kPackedKeyBytes
// of them are taken), with `position`.
PackedKey pack_key(const unsigned char* window, std::size_t length, std::uint16_t position);

// The position a packed key was given.
std::size_t packed_position(const PackedKey& key);

// Sorts packed keys, `keys[0]` having index `lower_bound`, step for step as
// row_sort() sorts a table of texts whose key windows (all of one length,
// each within its text) the keys hold: the same result, the same keys in the
// same places, the same work_size write-back. Reads first_row, last_row,
// descending and work_size; the key window is the one the keys were packed
// from. The caller follows the positions to put its rows in order.
std::int16_t row_sort_packed(std::span<PackedKey> keys, int lower_bound, ToolkitSettings& settings);

// Sorts a table of fixed-size elements: `bytes` holds bytes.size() /
// element_size elements of element_size bytes each (trailing bytes that make
// no whole element are not part of the table; element_size 0 is a table of
// no elements). The key starts s bytes into each element; its width w is
// key_length, or element_size when that is 0. Numbers are little-endian.
//
//   compare_kind 1, w 4 / 8: IEEE 754 float / double, ordered as numbers
//                            (-0 equals 0; a NaN is neither smaller nor
//                            greater than anything, so it equals everything)
//   compare_kind 2:          the window's bytes as unsigned values
//   any other kind (acts as 0), w 2 / 4 / 8: signed 16 / 32 / 64-bit integers
//
// Refusals, all made once the boundary stack is obtained and before the
// first comparison (the first comparison always precedes the first exchange,
// so this is the same as refusing at it):
//   kinds 0/1: w < 2 or w > 8: -1;
//              w 3, 5 or 7: -1 (port decision: no comparison of that width);
//              w 6, or w 2 of kind 1: -3, with the work_size write-back;
//   kind 2:    a window starting beyond the last byte of the element: -1;
//   then, any kind: a window that does not end within the element: -1
//              (port decision: the original left this to the caller and read
//              on into the next element).
std::int16_t row_sort_fixed(std::span<unsigned char> bytes, std::size_t element_size,
                            int lower_bound, ToolkitSettings& settings);

}  // namespace quillbox
