// The letter case rule, stated here alone: only the letters a-z change
// case, each into its capital A-Z; every other byte is its own capital.
// Every other form of it (the capitals of a whole text, the scan's
// case-blind compares, its 64-byte lanes, which a test checks against
// capital_of() for every byte, and the DOS file names' case-blind match)
// derives from these. It leans on nothing, so the platform layer may use it
// too.
#pragma once

namespace quillbox {

constexpr char kFirstSmall = 'a';
constexpr char kLastSmall = 'z';

// The bit in which a letter's two cases differ.
constexpr unsigned char kCaseBit = 'a' - 'A';

constexpr char capital_of(char c) {
  return c >= kFirstSmall && c <= kLastSmall ? static_cast<char>(c - kCaseBit) : c;
}

// The case bit when `c` is a letter (it has two cases), else 0. A byte b
// equals `c` in either letter case exactly when (b | case_bit_of(c)) ==
// (c | case_bit_of(c)).
constexpr unsigned char case_bit_of(char c) {
  return capital_of(static_cast<char>(c | kCaseBit)) != static_cast<char>(c | kCaseBit) ? kCaseBit
                                                                                        : 0;
}

// Whether the byte `b` is `c` in either letter case.
constexpr bool same_letter(char b, char c) { return (b | case_bit_of(c)) == (c | case_bit_of(c)); }

}  // namespace quillbox
