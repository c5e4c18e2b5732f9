#include "scan/scanner.h"

#include <cstdint>
#include <cstring>

#include "toolkit/text.h"

namespace quillbox {
namespace {

constexpr std::string_view kJoined = "CONFERENCE JOINED";
constexpr std::string_view kLeft = "MESSAGE LEFT";
constexpr std::string_view kQmail = "VIA QMAIL";

// The message rule's three forms, on the trimmed line as read: the cuts
// fall at blanks and punctuation, which capitals leave as they are, so only
// the cut name is turned into capitals. Each leaves `name` empty when its
// cut is not defined.
void qmail_form(std::string_view l, std::string& name) {
  std::size_t p = position_of(l, '(');
  std::size_t q = position_of(l, '#');
  if (p == 0 || q <= p) return;
  std::string_view first = cut(l, p, q - p - 1);
  std::size_t s = position_of(first, ' ');
  if (s == 0) return;
  append_capitals(name, cut(first, s + 1, first.size() - s));
  name.push_back(' ');
  append_capitals(name, cut(first, 1, s - 1));
}

void parenthesis_form(std::string_view l, std::string& name) {
  std::size_t p = position_of(l, ':');
  std::size_t q = position_of(l, ')');
  if (p > q) return;
  assign_capitals(name, cut(l, p + 2, q - p - 1));
}

void plain_form(std::string_view l, std::string& name) {
  std::size_t p = position_of(l, ':');
  std::size_t q = position_of(l, '#');
  if (q < p + 3) return;
  assign_capitals(name, cut(l, p + 2, q - p - 3));
}

// True when a byte of `text` is below 32, eight bytes at a time (the last
// eight read again).
bool holds_control_byte(std::string_view text) {
  if (text.size() < 8) {
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 32) return true;
    }
    return false;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  auto below_32 = [](const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return ((x - kOnes * 32) & ~x & (kOnes * 0x80)) != 0;
  };
  for (std::size_t i = 0; i + 8 < text.size(); i += 8) {
    if (below_32(text.data() + i)) return true;
  }
  return below_32(text.data() + text.size() - 8);
}

}  // namespace

bool storable_name(std::string_view name) {
  if (!holds_control_byte(name)) return true;  // nearly every name
  if (!name.empty() && name.back() == '\n') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\0' || c == 26) return false;
    if (c == '\r' && (i == 0 || name[i - 1] != '\n')) return false;
  }
  return true;
}

LineEvent classify_line(std::string_view raw_line, std::string& name, std::string_view texts) {
  name.clear();
  // The texts hold no blank at either end: trimming leaves them whole.
  const std::string_view l = trim_blanks(raw_line);
  if (position_of_capitals(texts, kJoined) != 0) {
    assign_capitals(name, cut(l, 1, position_of(l, ')')));
    if (!storable_name(name)) name.clear();
    return LineEvent::kJoin;
  }
  if (position_of_capitals(texts, kLeft) == 0) return LineEvent::kNone;
  if (position_of_capitals(l, kQmail) != 0) {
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
  return classify_line(raw_line, name, raw_line);
}

void scan_line(std::string_view raw_line, std::string& name, LogTallies& tallies) {
  LineEvent event = classify_line(raw_line, name);
  if (event == LineEvent::kJoin) tally(tallies, name, TallyKind::kJoin);
  if (event == LineEvent::kMessage) tally(tallies, name, TallyKind::kMessage);
}

void scan_reader(TextReader& reader, LogTallies& tallies) {
  std::string line;
  std::string name;
  while (!reader_at_end(reader)) {
    read_line(reader, line);
    scan_line(line, name, tallies);
  }
}

}  // namespace quillbox
