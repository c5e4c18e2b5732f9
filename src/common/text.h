// Text operations on byte strings, as every part of the program uses them.
//
// Text is bytes: no locale and no character encoding is assumed. Only the
// letters a-z change case; only the blank (32) is trimmed. Positions count
// from 1 and are 0 when the text is absent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/letter_case.h"

namespace quillbox {

// The text with every letter a-z turned into its capital; nothing else changes.
std::string to_capitals(std::string_view text);
void to_capitals_in_place(std::string& text);

// The text without blanks (32 only) at its start, its end, or both.
std::string_view trim_leading_blanks(std::string_view text);
std::string_view trim_trailing_blanks(std::string_view text);
std::string_view trim_blanks(std::string_view text);
void trim_blanks_in_place(std::string& text);

// 1-based position of the first occurrence of `what` in `text`, 0 if absent.
std::size_t position_of(std::string_view text, std::string_view what);
std::size_t position_of(std::string_view text, char what);

// The part of `text` that begins at 1-based `start` and is `length` long,
// stopping at the end of the text; empty when `start` lies beyond the end.
// The caller guarantees start >= 1 and length >= 0.
std::string_view cut(std::string_view text, std::size_t start, std::size_t length);

// A whole number nearest to numerator / 2, halves going to the even one.
std::int64_t half_to_even(std::int64_t numerator);

// Decimal digits of a number, with "-" before a negative one.
std::string decimal(std::int64_t value);

// Decimal digits grouped by commas in threes: 1048576 as "1,048,576".
std::string grouped_number(std::uint64_t value);

}  // namespace quillbox
