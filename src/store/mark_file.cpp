/*
 * Writes mark sets as lines of text, parses such text back, and finds or changes marks within a
 * set. The parser goes line by line: a STORE line opens a set, and the LOG lines after it belong
 * to that set until the next STORE or END. It is as strict as the writer is regular, and hands
 * over a result only when the whole text has passed.
 */
#include "store/mark_file.h"

#include <charconv>

namespace quillbox {

const char kMarkFileName[] = "QUILLBOX.MRK";

namespace {

const char kHeader[] = "QUILLBOX MARKS 1";
const char kStore[] = "STORE ";
const char kNoStore[] = "NONE";
const char kLog[] = "LOG ";
const char kEnd[] = "END";
constexpr std::size_t kMaxSets = 2;

// "<bytes> <fingerprint> <name>", the name not empty.
bool read_log_line(std::string_view rest, NamedMark& named) {
  std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  std::string_view digits = rest.substr(0, blank);
  // Each number has one spelling: "0" passes, "007" does not.
  if (digits.size() > 1 && digits[0] == '0') return false;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), named.mark.bytes);
  // An overflow shows in `error`, but trailing characters show only in `end`: "12x" parses as 12
  // and stops before the x.
  if (error != std::errc{} || end != digits.data() + digits.size()) return false;
  rest = rest.substr(blank + 1);
  // 34 is the fingerprint's 32 characters, a blank and at least one character of the name. The
  // name is all that follows, so it may hold blanks itself.
  if (rest.size() < 34 || rest[32] != ' ') return false;
  if (!fingerprint_from_text(rest.substr(0, 32), named.mark.fingerprint)) return false;
  named.log_name = std::string(rest.substr(33));
  return !named.log_name.empty();  // its bytes were checked with the whole line
}

void append_line(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

void append_set(std::string& out, const MarkSet& set) {
  append_line(out, kStore + (set.store ? fingerprint_text(*set.store) : std::string(kNoStore)));
  for (const NamedMark& named : set.logs) {
    append_line(out, kLog + std::to_string(named.mark.bytes) + " " +
                         fingerprint_text(named.mark.fingerprint) + " " + named.log_name);
  }
}

}  // namespace

bool read_mark_file(std::string_view bytes, MarkFile& marks, long& bad_line) {
  // Everything is gathered here and moved out at the end, so `marks` is untouched when the text is
  // refused.
  MarkFile read;
  long number = 0;
  bool ended = false;
  while (!bytes.empty()) {
    ++number;
    bad_line = number;
    std::size_t cr = bytes.find("\r\n");
    // Refuses a last line without CR LF, and any line after END.
    if (cr == std::string_view::npos || ended) return false;
    std::string_view line = bytes.substr(0, cr);
    bytes = bytes.substr(cr + 2);
    // Lines are split only at CR LF, so a lone CR or LF is still inside the line and is caught
    // here.
    if (!fits_mark_name(line)) return false;  // no line end, NUL or Ctrl-Z in any line
    if (number == 1) {
      if (line != kHeader) return false;
    } else if (line.starts_with(kStore)) {
      if (read.sets.size() == kMaxSets) return false;
      MarkSet set;
      // sizeof counts the literal's closing NUL, hence the - 1.
      std::string_view key = line.substr(sizeof kStore - 1);
      if (key != kNoStore) {
        Fingerprint store;
        if (!fingerprint_from_text(key, store)) return false;
        set.store = store;
      }
      read.sets.push_back(std::move(set));
    } else if (line.starts_with(kLog)) {
      NamedMark named;
      if (read.sets.empty() || !read_log_line(line.substr(sizeof kLog - 1), named)) return false;
      // A lookup returns the first match, so a second mark for the same log would be silently
      // ignored.
      if (find_log_mark(read.sets.back(), named.log_name) != nullptr) return false;
      read.sets.back().logs.push_back(std::move(named));
    } else if (line == kEnd) {
      ended = true;
    } else {
      return false;
    }
  }
  // What is wrong now is a line that did not come: empty input gives 1.
  bad_line = number + 1;
  if (!ended || read.sets.empty()) return false;
  marks = std::move(read);
  return true;
}

std::string mark_file_content(const MarkSet& newest, const MarkSet* older) {
  std::string out;
  append_line(out, kHeader);
  append_set(out, newest);
  if (older != nullptr) append_set(out, *older);
  append_line(out, kEnd);
  return out;
}

const MarkSet* marks_for_store(const MarkFile& marks, const std::optional<Fingerprint>& store) {
  for (const MarkSet& set : marks.sets) {
    // Two empty optionals compare equal, so a set written with NONE matches a run without a store.
    // If both sets match, the newest wins, as it comes first.
    if (set.store == store) return &set;
  }
  return nullptr;
}

const LogMark* find_log_mark(const MarkSet& set, std::string_view log_name) {
  for (const NamedMark& named : set.logs) {
    if (named.log_name == log_name) return &named.mark;
  }
  return nullptr;
}

void set_log_mark(MarkSet& set, const std::string& log_name, const LogMark& mark) {
  for (NamedMark& named : set.logs) {
    if (named.log_name == log_name) {
      named.mark = mark;
      return;
    }
  }
  // Adding may move the vector's elements, so a pointer from find_log_mark() must not be kept
  // across this call.
  set.logs.push_back(NamedMark{log_name, mark});
}

bool fits_mark_name(std::string_view log_name) {
  // The length 4 is needed for the NUL inside the set.
  return log_name.find_first_of(std::string_view("\r\n\0\x1a", 4)) == std::string_view::npos;
}

}  // namespace quillbox
