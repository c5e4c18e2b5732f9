#include "scan/scanner.h"

#include <cstdint>
#include <cstring>

#include "toolkit/run_stop.h"
#include "toolkit/text.h"

namespace quillbox {
namespace {

// The texts, each with the place of a byte in it that lines seldom hold:
// a search looks for that byte first.
struct Text {
  std::string_view text;
  std::size_t rare;
};
constexpr Text kJoined{"CONFERENCE JOINED", 11};  // the J
constexpr Text kLeft{"MESSAGE LEFT", 10};         // the F
constexpr Text kQmail{"VIA QMAIL", 4};            // the Q

// True when `l` holds `t`.
bool holds(std::string_view l, Text t) {
  if (l.size() < t.text.size()) return false;
  const char* const begin = l.data();
  const char* at = begin + t.rare;
  const char* const past =
      begin + (l.size() - t.text.size() + t.rare + 1);  // no rare byte of a text from here on
  while (at < past) {
    const void* hit = std::memchr(at, t.text[t.rare], static_cast<std::size_t>(past - at));
    if (hit == nullptr) return false;
    const char* start = static_cast<const char*>(hit) - t.rare;
    if (std::memcmp(start, t.text.data(), t.text.size()) == 0) return true;
    at = static_cast<const char*>(hit) + 1;
  }
  return false;
}

// The message rule's three forms. Each gives the empty name when its cut is
// not defined.
std::string_view qmail_form(std::string_view l, std::string& joined) {
  std::size_t p = position_of(l, '(');
  std::size_t q = position_of(l, '#');
  if (p == 0 || q <= p) return {};
  std::string_view first = cut(l, p, q - p - 1);
  std::size_t s = position_of(first, ' ');
  if (s == 0) return {};
  joined.assign(cut(first, s + 1, first.size() - s));
  joined.push_back(' ');
  joined.append(cut(first, 1, s - 1));
  return joined;
}

std::string_view parenthesis_form(std::string_view l) {
  std::size_t p = position_of(l, ':');
  std::size_t q = position_of(l, ')');
  if (p > q) return {};
  return cut(l, p + 2, q - p - 1);
}

std::string_view plain_form(std::string_view l) {
  std::size_t p = position_of(l, ':');
  std::size_t q = position_of(l, '#');
  if (q < p + 3) return {};
  return cut(l, p + 2, q - p - 3);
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

namespace {

// The rules on a cleaned line; the name is a part of `l` or of `joined`.
LineEvent classify_cleaned_line(std::string_view l, std::string& joined, std::string_view& name) {
  if (holds(l, kJoined)) {
    name = cut(l, 1, position_of(l, ')'));
    if (!storable_name(name)) name = {};
    return LineEvent::kJoin;
  }
  name = {};
  if (!holds(l, kLeft)) return LineEvent::kNone;
  if (holds(l, kQmail)) {
    name = qmail_form(l, joined);
  } else if (position_of(l, ')') != 0) {
    name = parenthesis_form(l);
  } else {
    name = plain_form(l);
  }
  if (!storable_name(name)) name = {};
  return LineEvent::kMessage;
}

}  // namespace

LineEvent classify_line(std::string_view raw_line, LineScratch& scratch) {
  // The cleaned line is written over the front of the room, which only
  // ever grows.
  const std::string_view trimmed = trim_blanks(raw_line);
  if (scratch.cleaned.size() < trimmed.size()) scratch.cleaned.resize(trimmed.size());
  write_capitals(scratch.cleaned.data(), trimmed);
  return classify_cleaned_line(std::string_view(scratch.cleaned.data(), trimmed.size()),
                               scratch.joined, scratch.name);
}

LineEvent classify_line(std::string_view raw_line, std::string& name) {
  LineScratch scratch;
  LineEvent event = classify_line(raw_line, scratch);
  name.assign(scratch.name);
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
  if (!reader.status.ok()) throw cannot_read(reader.shown_name, reader.status.error);
}

}  // namespace quillbox
