#include "scan/scanner.h"

#include "toolkit/run_stop.h"
#include "toolkit/text.h"

namespace quillbox {
namespace {

constexpr std::string_view kJoined = "CONFERENCE JOINED";
constexpr std::string_view kLeft = "MESSAGE LEFT";
constexpr std::string_view kQmail = "VIA QMAIL";

// The message rule's three forms. Each leaves `name` empty when its cut is
// not defined.
void qmail_form(std::string_view l, std::string& name) {
  std::size_t p = position_of(l, '(');
  std::size_t q = position_of(l, '#');
  if (p == 0 || q <= p) return;
  std::string_view first = cut(l, p, q - p - 1);
  std::size_t s = position_of(first, ' ');
  if (s == 0) return;
  name.assign(cut(first, s + 1, first.size() - s));
  name.push_back(' ');
  name.append(cut(first, 1, s - 1));
}

void parenthesis_form(std::string_view l, std::string& name) {
  std::size_t p = position_of(l, ':');
  std::size_t q = position_of(l, ')');
  if (p > q) return;
  name.assign(cut(l, p + 2, q - p - 1));
}

void plain_form(std::string_view l, std::string& name) {
  std::size_t p = position_of(l, ':');
  std::size_t q = position_of(l, '#');
  if (q < p + 3) return;
  name.assign(cut(l, p + 2, q - p - 3));
}

}  // namespace

bool storable_name(std::string_view name) {
  if (!name.empty() && name.back() == '\n') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\0' || c == 26) return false;
    if (c == '\r' && (i == 0 || name[i - 1] != '\n')) return false;
  }
  return true;
}

LineEvent classify_cleaned_line(std::string_view l, std::string& name) {
  name.clear();
  std::size_t a = position_of(l, kJoined);
  if (a != 0) {
    std::size_t e = position_of(l, ')');
    name.assign(cut(l, 1, e));
    if (!storable_name(name)) name.clear();
    return LineEvent::kJoin;
  }
  std::size_t b = position_of(l, kLeft);
  if (b == 0) return LineEvent::kNone;
  if (position_of(l, kQmail) != 0) {
    qmail_form(l, name);
  } else if (position_of(l, ')') != 0) {
    parenthesis_form(l, name);
  } else {
    plain_form(l, name);
  }
  if (!storable_name(name)) name.clear();
  return LineEvent::kMessage;
}

LineEvent classify_line(std::string_view raw_line, std::string& name) {
  std::string cleaned(trim_blanks(raw_line));
  to_capitals_in_place(cleaned);
  return classify_cleaned_line(cleaned, name);
}

void scan_line(std::string_view raw_line, LogTallies& tallies) {
  std::string name;
  LineEvent event = classify_line(raw_line, name);
  if (event == LineEvent::kJoin) tally(tallies, name, TallyKind::kJoin);
  if (event == LineEvent::kMessage) tally(tallies, name, TallyKind::kMessage);
}

void scan_reader(TextReader& reader, LogTallies& tallies) {
  std::string line;
  while (!reader_at_end(reader)) {
    read_line(reader, line);
    scan_line(line, tallies);
  }
  if (!reader.status.ok()) throw cannot_read(reader.shown_name, reader.status.error);
}

}  // namespace quillbox
