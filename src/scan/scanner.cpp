#include "scan/scanner.h"

#include <cstdint>
#include <cstring>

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

LineEvent classify_line(std::string_view raw_line, LineScratch& scratch) {
  assign_capitals(scratch.cleaned, trim_blanks(raw_line));
  return classify_cleaned_line(scratch.cleaned, scratch.name);
}

LineEvent classify_line(std::string_view raw_line, std::string& name) {
  LineScratch scratch;
  LineEvent event = classify_line(raw_line, scratch);
  name = std::move(scratch.name);
  return event;
}

void scan_line(std::string_view raw_line, LineScratch& scratch, LogTallies& tallies) {
  LineEvent event = classify_line(raw_line, scratch);
  if (event == LineEvent::kJoin) tally(tallies, scratch.name, TallyKind::kJoin);
  if (event == LineEvent::kMessage) tally(tallies, scratch.name, TallyKind::kMessage);
}

void scan_reader(TextReader& reader, LogTallies& tallies) {
  std::string line;
  LineScratch scratch;
  while (!reader_at_end(reader)) {
    read_line(reader, line);
    scan_line(line, scratch, tallies);
  }
}

}  // namespace quillbox
