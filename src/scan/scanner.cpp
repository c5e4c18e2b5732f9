#include "scan/scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// True when the t.text.size() (at least 8) bytes at `p` are `t`, eight at
// a time (the last eight read again).
template <const Text& t>
bool same_text(const char* p) {
  constexpr std::size_t n = t.text.size();
  static_assert(n >= 8);
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (name_word(p + i) != name_word(t.text.data() + i)) return false;
  }
  return name_word(p + n - 8) == name_word(t.text.data() + n - 8);
}

// True when `l` holds `t`. One copy for each text, so that its length and
// words are constants; sixteen bytes at a time with SSE2.
template <const Text& t>
bool holds(std::string_view l) {
  if (l.size() < t.text.size()) return false;
  const char* const begin = l.data();
  constexpr char rare = t.text[t.rare];
  std::size_t at = t.rare;                                         // where a rare byte may stand
  const std::size_t past = l.size() - t.text.size() + t.rare + 1;  // and no further
#ifdef __SSE2__
  auto rare_bytes = [&](std::size_t from) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + from));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(rare))));
  };
  auto found = [&](std::size_t from, unsigned bits) {
    for (; bits != 0; bits &= bits - 1) {
      if (same_text<t>(begin + from + static_cast<std::size_t>(__builtin_ctz(bits)) - t.rare))
        return true;
    }
    return false;
  };
  for (; at + 16 <= past; at += 16) {
    if (found(at, rare_bytes(at))) return true;
  }
  if (at < past && past >= 16) {  // the rest, in the sixteen bytes before `past`
    const std::size_t from = past - 16;
    return found(from, rare_bytes(from) & (~0u << (at - from)));
  }
#endif
  for (; at < past; ++at) {
    if (begin[at] == rare && same_text<t>(begin + at - t.rare)) return true;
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
  // The part after the blank, a blank, the part before it.
  const std::string_view after = cut(first, s + 1, first.size() - s);
  const std::string_view before = cut(first, 1, s - 1);
  joined.resize(after.size() + 1 + before.size());
  char* const out = joined.data();
  if (!after.empty()) std::memcpy(out, after.data(), after.size());  // else perhaps no data()
  out[after.size()] = ' ';
  std::memcpy(out + after.size() + 1, before.data(), before.size());
  return joined;
}

// `close` is the position of the line's first ")", not 0.
std::string_view parenthesis_form(std::string_view l, std::size_t close) {
  std::size_t p = position_of(l, ':');
  if (p > close) return {};
  return cut(l, p + 2, close - p - 1);
}

std::string_view plain_form(std::string_view l) {
  std::size_t p = position_of(l, ':');
  std::size_t q = position_of(l, '#');
  if (q < p + 3) return {};
  return cut(l, p + 2, q - p - 3);
}

// Writes `text` with every a-z turned into its capital to the text.size()
// bytes at `out` (not within `text`); true when the text holds a byte below
// 32. With SSE2 one pass does both, sixteen bytes at a time.
bool write_cleaned(char* out, std::string_view text) {
#ifdef __SSE2__
  const std::size_t n = text.size();
  if (n >= 16) {
    const char* const in = text.data();
    __m128i least = _mm_set1_epi8(-1);  // the least byte value, each lane
    auto block = [&](std::size_t i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), capitals_of(x));
      least = _mm_min_epu8(least, x);
    };
    for (std::size_t i = 0; i + 16 < n; i += 16) block(i);
    block(n - 16);  // the last sixteen, some perhaps again
    const __m128i below_32 = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(31)), least);
    return _mm_movemask_epi8(below_32) != 0;
  }
#endif
  write_capitals(out, text);
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32; });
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

namespace {

// The rules on a cleaned line; the name is a part of `l` or of `joined`.
// A name cut from a line without a byte below 32 (`control` false) is
// storable.
LineEvent classify_cleaned_line(std::string_view l, bool control, std::string& joined,
                                std::string_view& name) {
  if (holds<kJoined>(l)) {
    name = cut(l, 1, position_of(l, ')'));
    if (control && !storable_name(name)) name = {};
    return LineEvent::kJoin;
  }
  name = {};
  if (!holds<kLeft>(l)) return LineEvent::kNone;
  if (holds<kQmail>(l)) {
    name = qmail_form(l, joined);
  } else if (const std::size_t close = position_of(l, ')'); close != 0) {
    name = parenthesis_form(l, close);
  } else {
    name = plain_form(l);
  }
  if (control && !storable_name(name)) name = {};
  return LineEvent::kMessage;
}

}  // namespace

LineEvent classify_line(std::string_view raw_line, LineScratch& scratch) {
  // The cleaned line is written over the front of the room, which only
  // ever grows.
  const std::string_view trimmed = trim_blanks(raw_line);
  if (scratch.cleaned.size() < trimmed.size()) scratch.cleaned.resize(trimmed.size());
  const bool control = write_cleaned(scratch.cleaned.data(), trimmed);
  return classify_cleaned_line(std::string_view(scratch.cleaned.data(), trimmed.size()), control,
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
