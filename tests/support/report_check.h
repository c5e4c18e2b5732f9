// Test support: checking the two report files against each other.
//
// reports_agree() holds when both contents are whole CR LF lines, have the
// same number of lines, and every QUILLBOX.TXT line equals its QUILLBOX.ANS
// twin once the "@X" colour codes are taken out of the one and the escape
// sequences out of the other, and neither holds the other's notation.
// Every test that produces a report calls it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::testing {

// The lines of `bytes`, each of which must end with CR LF; a trailing part
// without CR LF is returned as a last line followed by the marker "<no CR LF>".
std::vector<std::string> split_crlf_lines(std::string_view bytes);

// `line` without its colour codes: "@X" and two hexadecimal digits.
std::string without_colour_codes(std::string_view line);

// `line` without its escape sequences: ESC "[", digits and ";", one letter.
std::string without_escape_sequences(std::string_view line);

::testing::AssertionResult reports_agree(std::string_view txt, std::string_view ans);

}  // namespace quillbox::testing
