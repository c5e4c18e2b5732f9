/*
 * Checks that the two report files show the same text by reducing both to plain lines. Each file
 * is split at CR LF, each line loses its own kind of colour notation, and the results are compared
 * pairwise. The first difference ends the check with a message naming the line.
 */
#include "support/report_check.h"

#include <cctype>

namespace quillbox::testing {
namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::vector<std::string> split_crlf_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) break;
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  // Empty input gives no lines, and "a\r\nb" gives "a" and "b<no CR LF>". A lone LF does not split
  // and stays inside its line.
  if (start < bytes.size()) lines.push_back(std::string(bytes.substr(start)) + "<no CR LF>");
  return lines;
}

std::string without_colour_codes(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '@' && i + 3 < line.size() && line[i + 1] == 'X' && is_hex(line[i + 2]) &&
        is_hex(line[i + 3])) {
      // Three here and one from the loop pass the four characters of a code, so "@X0FHi" gives
      // "Hi". An incomplete code such as "@X0" stays in the text.
      i += 3;
      continue;
    }
    out.push_back(line[i]);
  }
  return out;
}

std::string without_escape_sequences(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < line.size() &&
             (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ';'))
        ++j;
      // Only a complete sequence is dropped. Otherwise the ESC is kept, and reports_agree() then
      // fails the line.
      if (j < line.size() && std::isalpha(static_cast<unsigned char>(line[j]))) {
        i = j;
        continue;
      }
    }
    out.push_back(line[i]);
  }
  return out;
}

::testing::AssertionResult reports_agree(std::string_view txt, std::string_view ans) {
  std::vector<std::string> t = split_crlf_lines(txt);
  std::vector<std::string> a = split_crlf_lines(ans);
  if (t.size() != a.size()) {
    return ::testing::AssertionFailure()
           << "QUILLBOX.TXT has " << t.size() << " lines, QUILLBOX.ANS " << a.size();
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::string shown_t = without_colour_codes(t[i]);
    std::string shown_a = without_escape_sequences(a[i]);
    // Stripping colour codes from the ANS line must change nothing; if it does, the line held a
    // code that belongs in the other file.
    if (t[i].find('\x1b') != std::string::npos || without_colour_codes(a[i]) != a[i]) {
      return ::testing::AssertionFailure() << "line " << (i + 1) << " mixes the notations";
    }
    if (shown_t != shown_a || shown_a.find('\x1b') != std::string::npos) {
      return ::testing::AssertionFailure() << "line " << (i + 1) << " differs:\n  TXT |" << shown_t
                                           << "|\n  ANS |" << shown_a << "|";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quillbox::testing
