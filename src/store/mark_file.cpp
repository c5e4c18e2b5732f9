/*
 * Converts sets of log marks to and from the text of the mark file and keeps their order in
 * memory. Reading goes line by line; the header decides which of two line forms the rest must
 * follow, and a result is given only once a closing line has been accepted. Sets read from the
 * older form must pass through adopt_older_store_form() before marks_for_store() can find them.
 * Writing keeps the order of the marks, so a line's position tells how recently its log was used.
 */
#include "store/mark_file.h"

#include <charconv>
#include <unordered_set>

namespace quillbox {

const char kMarkFileName[] = "QUILLBOX.MRK";

namespace {

// These are arrays and not pointers because read_mark_file() takes `sizeof` less the closing NUL
// as the length of a prefix: 6 for "STORE ", 4 for "LOG ". With pointers it would cut the lines at
// the wrong place.
const char kHeader[] = "QUILLBOX MARKS 2";
const char kOlderHeader[] = "QUILLBOX MARKS 1";
const char kStore[] = "STORE ";
const char kNoStore[] = "NONE";
const char kLog[] = "LOG ";
const char kCheck[] = "CHECK ";
const char kOlderEnd[] = "END";
constexpr std::size_t kMaxSets = 2;
constexpr std::size_t kFingerprintText = 32;

// Takes a decimal number without leading zeros and the blank after it (or,
// with `separator`, that character) off the front of `rest`.
bool take_number(std::string_view& rest, std::uint64_t& value, char separator = ' ') {
  // Each number has one accepted spelling: "0 " is taken, while "007 ", "+7 " and a value beyond
  // 64 bits are refused. From "12:34 500 " with ':' as separator it takes 12 and leaves "34 500 ".
  const std::size_t end = rest.find(separator);
  if (end == std::string_view::npos || end == 0) return false;
  const std::string_view digits = rest.substr(0, end);
  if (digits.size() > 1 && digits[0] == '0') return false;
  auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || stop != digits.data() + digits.size()) return false;
  rest = rest.substr(end + 1);
  return true;
}

// Takes a fingerprint and the blank after it off the front of `rest`.
bool take_fingerprint(std::string_view& rest, Fingerprint& fingerprint) {
  if (rest.size() < kFingerprintText + 1 || rest[kFingerprintText] != ' ') return false;
  if (!fingerprint_from_text(rest.substr(0, kFingerprintText), fingerprint)) return false;
  rest = rest.substr(kFingerprintText + 1);
  return true;
}

// "<volume>:<file> <bytes> <head> <tail> <name>", the name not empty.
bool read_log_line(std::string_view rest, NamedMark& named) {
  LogMark& m = named.mark;
  if (!take_number(rest, m.file.volume, ':') || !take_number(rest, m.file.file) ||
      !take_number(rest, m.bytes) || !take_fingerprint(rest, m.head) ||
      !take_fingerprint(rest, m.tail)) {
    return false;
  }
  // The name is everything left over, so it may hold blanks; this works only because it stands
  // last in the line.
  named.log_name = std::string(rest);
  return !named.log_name.empty();  // its bytes were checked with the whole line
}

// The older form: "<bytes> <fingerprint> <name>".
bool read_older_log_line(std::string_view rest, NamedMark& named) {
  Fingerprint whole;
  if (!take_number(rest, named.mark.bytes) || !take_fingerprint(rest, whole)) return false;
  named.mark.whole = whole;
  named.log_name = std::string(rest);
  return !named.log_name.empty();
}

bool read_store_line(std::string_view key, MarkSet& set) {
  if (key == kNoStore) return true;
  Fingerprint store;
  if (!fingerprint_from_text(key, store)) return false;
  set.store = store;
  return true;
}

void append_line(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

void append_set(std::string& out, const MarkSet& set) {
  append_line(out, kStore + (set.store ? fingerprint_text(*set.store) : std::string(kNoStore)));
  for (const NamedMark& named : set.logs) {
    const LogMark& m = named.mark;
    if (m.whole) continue;  // of the older form, never met again: it cannot be written
    append_line(out, kLog + std::to_string(m.file.volume) + ":" + std::to_string(m.file.file) +
                         " " + std::to_string(m.bytes) + " " + fingerprint_text(m.head) + " " +
                         fingerprint_text(m.tail) + " " + named.log_name);
  }
}

// A lone CR ends a line just as CR LF does: in the bytes A CR LF B CR C the second line starts at
// 3 and the third at 5. Without a further CR the result is the size, so store_fingerprint() hashes
// no bytes for a store of fewer than two ended lines.
std::size_t after_line(std::string_view bytes, std::size_t at) {
  const std::size_t cr = bytes.find('\r', at);
  if (cr == std::string_view::npos) return bytes.size();
  return cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

}  // namespace

Fingerprint store_fingerprint(std::string_view store_bytes) {
  const std::size_t triples = after_line(store_bytes, after_line(store_bytes, 0));
  return fingerprint_of(store_bytes.substr(triples));
}

bool read_mark_file(std::string_view bytes, MarkFile& marks, std::string& why) {
  // Filled apart from `marks`, which is replaced only after the whole file has passed, so a
  // refused file leaves the caller's marks as they were.
  MarkFile read;
  bool older = false;
  bool ended = false;
  std::unordered_set<std::string> older_names;  // of the newest set read
  const std::string_view all = bytes;
  long number = 0;
  auto damaged = [&] {
    why = "it is damaged at line " + std::to_string(number);
    return false;
  };
  while (!bytes.empty()) {
    ++number;
    const std::size_t cr = bytes.find("\r\n");
    if (cr == std::string_view::npos || ended) return damaged();
    const std::string_view line = bytes.substr(0, cr);
    const std::size_t line_start = static_cast<std::size_t>(line.data() - all.data());
    bytes = bytes.substr(cr + 2);
    if (!fits_mark_name(line)) return damaged();  // no line end, NUL or Ctrl-Z in any line
    if (number == 1) {
      if (line == kOlderHeader) {
        older = true;
      } else if (line != kHeader) {
        return damaged();
      }
    } else if (line.starts_with(kStore)) {
      if (read.sets.size() == kMaxSets) return damaged();
      MarkSet set;
      set.whole_store = older;
      if (!read_store_line(line.substr(sizeof kStore - 1), set)) return damaged();
      read.sets.push_back(std::move(set));
      older_names.clear();
    } else if (line.starts_with(kLog)) {
      NamedMark named;
      if (read.sets.empty()) return damaged();
      const std::string_view rest = line.substr(sizeof kLog - 1);
      if (!(older ? read_older_log_line(rest, named) : read_log_line(rest, named))) {
        return damaged();
      }
      read.sets.back().logs.push_back(std::move(named));
      if (older && !older_names.insert(read.sets.back().logs.back().log_name).second) {
        return damaged();
      }
    } else if (older && line == kOlderEnd) {
      ended = true;
    } else if (!older && line.starts_with(kCheck)) {
      Fingerprint check;
      if (!fingerprint_from_text(line.substr(sizeof kCheck - 1), check)) return damaged();
      // Covers the raw bytes before this line, line ends included, just as mark_file_content()
      // hashes them; `all` is needed because `bytes` has lost its front by now.
      if (check != fingerprint_of(all.substr(0, line_start))) {
        why = "its content does not match its check line";
        return false;
      }
      ended = true;
    } else {
      return damaged();
    }
  }
  ++number;
  if (!ended || read.sets.empty()) return damaged();
  marks = std::move(read);
  return true;
}

void adopt_older_store_form(MarkFile& marks, std::string_view store_bytes) {
  for (MarkSet& set : marks.sets) {
    if (!set.whole_store) continue;
    if (set.store && *set.store == fingerprint_of(store_bytes)) {
      set.store = store_fingerprint(store_bytes);
      set.whole_store = false;
    }
  }
}

std::string mark_file_content(const MarkSet& newest, const MarkSet* older) {
  std::string out;
  append_line(out, kHeader);
  append_set(out, newest);
  if (older != nullptr) append_set(out, *older);
  // The fingerprint is computed before append_line() adds to `out`, so it covers everything but
  // the CHECK line itself.
  append_line(out, kCheck + fingerprint_text(fingerprint_of(out)));
  return out;
}

const MarkSet* marks_for_store(const MarkFile& marks, const std::optional<Fingerprint>& store) {
  for (const MarkSet& set : marks.sets) {
    // Two empty optionals compare equal, so a set written with NONE is the one found when there is
    // no store.
    if (!set.whole_store && set.store == store) return &set;
  }
  return nullptr;
}

void set_log_mark(MarkSet& set, const std::string& log_name, const LogMark& mark) {
  std::vector<NamedMark> logs;
  logs.reserve(std::min(set.logs.size() + 1, kMaxMarks));
  logs.push_back(NamedMark{log_name, mark});
  for (NamedMark& named : set.logs) {
    // In a full set of 1000 marks with none replaced, the new mark and the first 999 stay and the
    // last one goes; when one is replaced, the others all stay.
    if (logs.size() == kMaxMarks) break;
    const bool replaced =
        named.mark.whole ? named.log_name == log_name : named.mark.file == mark.file;
    if (!replaced) logs.push_back(std::move(named));
  }
  set.logs = std::move(logs);
}

bool fits_mark_name(std::string_view log_name) {
  // The length 4 is given because the list itself holds a NUL: built from the literal alone, the
  // view would end there and miss both NUL and Ctrl-Z.
  return log_name.find_first_of(std::string_view("\r\n\0\x1a", 4)) == std::string_view::npos;
}

}  // namespace quillbox
