// The fast path, written once as templates over a `Lanes` type that works
// on 64 bytes at a time. fast_lines.cpp includes this file once and
// instantiates it for each kernel; it is no header for anything else.
//
// Lanes gives: a vector type V of 64 bytes; load(p) and store(p, v);
// capitals(v), capital_of() of every byte; words(v), its first four 64-bit
// words; eq(v, c), true bytes where v equals c; both(a, b), either(a, b)
// and but(a, b) (a and not b); set(v, bits), every byte with `bits` set;
// bits(v), a 64-bit mask with bit k set when byte k is true; below(count),
// the bits below bit `count` (all of them from 64 on); text_at(raw, form),
// whether the text of `form` stands at raw in any letter case. (below()
// and text_at() as the vector kernel gives them pay about 5 % of a run
// over the plain forms.)

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The lowest set bit of x, 64 when there is none.
inline std::size_t low_bit(std::uint64_t x) {
  return static_cast<std::size_t>(std::countr_zero(x));
}

// The bits above the highest set bit of x, 64 when there is none.
inline std::size_t high_zeros(std::uint64_t x) {
  return static_cast<std::size_t>(std::countl_zero(x));
}

// `extra` when `count` is 64 (a mask held no bit), else 0, by arithmetic
// rather than a branch: whether the window of an event holds the CR looked
// for is anyone's guess.
inline std::size_t when_none(std::size_t count, std::size_t extra) {
  return extra & (std::size_t{0} - (count >> 6));
}

// True bytes where v is the letter `c` in either case (or, for a byte
// that has one case, where it is c).
template <class Lanes>
inline typename Lanes::V blind_eq(const typename Lanes::V& v, char c) {
  return Lanes::eq(Lanes::set(v, case_bit_of(c)), static_cast<unsigned char>(c | case_bit_of(c)));
}

// Either of two letters in either case, in one comparison: the bits that
// tell them (and their cases) apart set in every byte, then compared.
struct LetterPair {
  unsigned char bits, value;
};
constexpr LetterPair letter_pair(char a, char b) {
  const auto bits = static_cast<unsigned char>(case_bit_of(a) | case_bit_of(b) | (a ^ b));
  return {bits, static_cast<unsigned char>(a | bits)};
}
template <class Lanes>
inline typename Lanes::V pair_eq(const typename Lanes::V& v, LetterPair pair) {
  return Lanes::eq(Lanes::set(v, pair.bits), pair.value);
}

// ---- Events -------------------------------------------------------------

// The events (fast_lines.h) among the 64 bytes at `p`, as true bytes. The
// pair J and L also lets H and N through (they differ from J in the same
// bits as L does), which the caller turns away; the blank between the E and
// the J or L is not tested: the few words that pass without that test
// (CELL, say) cost less than the test on every byte. Reads from p - 1 to
// p + 65.
template <class Lanes>
inline typename Lanes::V event_lanes(const unsigned char* p) {
  typename Lanes::V a = Lanes::load(p);
  typename Lanes::V prev = Lanes::load(p - 1);
  typename Lanes::V special = Lanes::either(Lanes::either(Lanes::eq(a, 0), Lanes::eq(a, 26)),
                                            Lanes::but(Lanes::eq(a, '\n'), Lanes::eq(prev, '\r')));
  static constexpr LetterPair kCOrG = letter_pair('C', 'G');
  static constexpr LetterPair kJOrL = letter_pair('J', 'L');
  typename Lanes::V middle =
      Lanes::both(Lanes::both(pair_eq<Lanes>(prev, kCOrG), blind_eq<Lanes>(a, 'E')),
                  pair_eq<Lanes>(Lanes::load(p + 2), kJOrL));
  return Lanes::either(special, middle);
}

// The last CR in [floor, x), looking back from x, or kNone.
template <class Lanes>
inline std::size_t last_cr_before(const unsigned char* b, std::size_t floor, std::size_t x) {
  while (x > floor) {
    std::size_t start = x - floor > 64 ? x - 64 : floor;
    std::uint64_t crs =
        Lanes::bits(Lanes::eq(Lanes::load(b + start), '\r')) & Lanes::below(x - start);
    if (crs != 0) return start + 63 - high_zeros(crs);
    x = start;
  }
  return kNone;
}

// The first `have` bytes of the text at `raw`.
inline bool text_start_at(const unsigned char* raw, const TextForm& f, std::size_t have) {
  for (std::size_t k = 0; k < have; ++k) {
    if ((raw[k] | f.fold[k]) != f.small[k]) return false;
  }
  return true;
}

// ---- Cutting the name -----------------------------------------------------

// Counts the name `cut` gives in `line` after the queued ones, put together
// in `name_room` a byte at a time (rare enough: a name of the general path or
// over kShortName bytes). True when the tallies then hold more than
// kMaxTallies names.
inline bool count_name(const unsigned char* line, const NameCut& cut, TallyKind kind,
                       ChunkTallies& tallies, TallyQueue& queue, char* name_room) {
  if (flush_tallies(queue, tallies)) return true;
  const char* text = reinterpret_cast<const char*>(line);
  chunk_tally(tallies, name_room, name_of_cut(text, cut, name_room), kind);
  return tallies.entries.size() > kMaxTallies;
}

// The words of the short name (1 to kShortName bytes) that `cut` gives in
// `line`, in capitals. A name in one part is put in capitals in the lanes
// alone; one in two parts is put together in `name` first, a part's 64
// bytes at a time (the words are read back whole from those stores, which
// a byte at a time would stall).
template <class Lanes>
inline NameWords short_name_of(const unsigned char* line, const NameCut& cut, char* name) {
  const std::size_t size = cut.size();
  if (cut.word_to != 0) {
    const std::size_t rest = cut.to - cut.from;
    Lanes::store(name, Lanes::capitals(Lanes::load(line + cut.from)));
    name[rest] = ' ';
    Lanes::store(name + rest + 1, Lanes::capitals(Lanes::load(line + cut.word_from)));
    return short_name_words(name, size);
  }
  const NameWords w = Lanes::words(Lanes::capitals(Lanes::load(line + cut.from)));
  const std::uint64_t* keep = kNameMasks.words[size];
  return {w[0] & keep[0], w[1] & keep[1], w[2] & keep[2], w[3] & keep[3]};
}

// ---- The common line ------------------------------------------------------

// The shape of a line of `len` bytes (len < 64) that holds no event but the
// text found at `text` (so no special byte, and no second text that could
// start before the one found), from masks of its 64 bytes, as
// shape_of_line() gives it. `joined`: the text found is "CONFERENCE
// JOINED", and then the line holds no "MESSAGE LEFT"; else it is "MESSAGE
// LEFT" and, with no other event in the line, the line holds no "CONFERENCE
// JOINED". False for a line it leaves to the general path: one whose first
// Q is not that of "VIA QMAIL" and that holds another.
template <class Lanes>
__attribute__((always_inline)) inline bool quick_shape(const unsigned char* line, std::size_t len,
                                                       std::size_t text, bool joined,
                                                       const typename Lanes::V& v, LineShape& s) {
  const std::uint64_t in_line = Lanes::below(len);
  const std::uint64_t at_end = std::uint64_t{1} << len;
  auto first_of = [&](std::uint64_t m) {
    return static_cast<std::uint32_t>(low_bit((m & in_line) | at_end));
  };
  const auto n = static_cast<std::uint32_t>(len);
  s = LineShape{n, 0, n, n, n, n, n, n, n, n};
  std::uint64_t blanks = 0;
  if (line[0] == ' ') {
    blanks = Lanes::bits(Lanes::eq(v, ' '));
    s.first = first_of(~blanks);
  }
  s.close = first_of(Lanes::bits(Lanes::eq(v, ')')));
  if (joined) {
    s.joined = static_cast<std::uint32_t>(text);
    return true;
  }
  s.left = static_cast<std::uint32_t>(text);
  s.colon = first_of(Lanes::bits(Lanes::eq(v, ':')));
  s.hash = first_of(Lanes::bits(Lanes::eq(v, '#')));
  const std::uint64_t qs = Lanes::bits(blind_eq<Lanes>(v, 'Q')) & in_line;
  if (qs == 0) return true;
  // "VIA QMAIL" at the first Q; a line with more Qs takes the general path.
  const std::size_t q = low_bit(qs);
  const std::size_t q_start = q >= kQmailText.stop_at ? q - kQmailText.stop_at : 0;
  const bool qmail = (q >= kQmailText.stop_at) & (q_start + kQmailText.size <= len) &
                     Lanes::text_at(line + q_start, kQmailText);
  if (!qmail) return (qs & (qs - 1)) == 0;
  s.qmail = static_cast<std::uint32_t>(q_start);
  s.open = first_of(Lanes::bits(Lanes::eq(v, '(')));
  if (blanks == 0) blanks = Lanes::bits(Lanes::eq(v, ' '));
  s.blank_after_open = first_of(blanks & ~Lanes::below(s.open + 1));
  return true;
}

// quick_line_shape() for `line`, `len` bytes with a CR before them and one
// after, and kFastPadding bytes readable past that: the text is the first
// one an event finds, as the scan finds it.
template <class Lanes>
inline bool quick_shape_of(const unsigned char* line, std::size_t len, LineShape& s) {
  for (std::uint64_t events = Lanes::bits(event_lanes<Lanes>(line)) & Lanes::below(len);
       events != 0; events &= events - 1) {
    const std::size_t i = low_bit(events);
    if (!same_letter(static_cast<char>(line[i]), 'E')) return false;
    const bool joined = same_letter(static_cast<char>(line[i + 2]), 'J');
    const TextForm& text = text_of(joined);
    if (i < text.stop_at || !Lanes::text_at(line + i - text.stop_at, text)) continue;
    if ((events & (events - 1)) != 0) return false;  // another event in the line
    return quick_shape<Lanes>(line, len, i - text.stop_at, joined, Lanes::load(line), s);
  }
  return false;
}

// ---- The scan -------------------------------------------------------------

// The line that starts at `at` goes to the text reader. When a CR ends the
// line before and a NUL follows it, an LF after the NULs still belongs to
// that line end.
inline FastStop exact_at(const unsigned char* b, std::size_t at) {
  return {FastStop::kExact, at, 0, at > 0 && b[at - 1] == '\r' && b[at] == 0};
}

// The first of the last two bytes that could begin a possible text: its
// event test needs bytes that are still to come.
inline std::size_t undecided_tail(const unsigned char* b, std::size_t a, std::size_t n) {
  for (std::size_t k = n >= 2 ? n - 2 : 0; k < n; ++k) {
    if (k >= a && same_letter(static_cast<char>(b[k]), 'E')) return k;
  }
  return n;
}

// The general path: any line that holds a text found ending at `text_end`
// (its event at i), shaped a byte at a time. It gives where the fast path
// stops, or, with `at` kNone, that it counted the line, which ends at
// `resume`. Kept out of line: it is rare, and the common path's loop keeps
// more in registers without it.
__attribute__((noinline)) inline FastStop general_line(const FastBlock& block, std::size_t floor,
                                                       std::size_t i, std::size_t text_end,
                                                       ChunkTallies& tallies, TallyQueue& queue,
                                                       char* name_room) {
  const unsigned char* b = block.data;
  const std::size_t n = block.n;
  // No CR lies before the text's end, nor before `plain`: the line end is
  // looked for from there, so that a line carried over is looked through
  // once.
  const std::size_t from = std::max(text_end, block.plain);
  const std::size_t last = std::min(floor + kMaxLineLength + 1, n);
  const void* cr = from < last ? std::memchr(b + from, '\r', last - from) : nullptr;
  const unsigned char* line = b + floor;
  std::size_t end = last - floor;  // the last line of the log needs no line end
  if (cr != nullptr) {
    end = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - line);
  } else {
    if (end > kMaxLineLength) return exact_at(b, floor);
    if (!block.at_eof) return {FastStop::kCarry, floor, i, false};
  }
  for (std::size_t k = 0; k < end; ++k) {
    if (line[k] == 0 || line[k] == '\n' || line[k] == 26) return exact_at(b, floor);
  }
  const NameCut cut = cut_of_shape(shape_of_line({reinterpret_cast<const char*>(line), end}));
  const TallyKind kind = cut.event == LineEvent::kJoin ? TallyKind::kJoin : TallyKind::kMessage;
  if (cut.size() != 0 && count_name(line, cut, kind, tallies, queue, name_room)) {
    return {FastStop::kFull};
  }
  return {FastStop::kCarry, kNone, floor + end};
}

// The CRs and events of a stretch of the buffer, taken a window at a time
// before any of its events is looked at, so that marking them takes hardly
// a branch that depends on the bytes (only for a window with two events or
// more) and looking at them finds a line's start and end in the masks of
// its window and the one before or after.
inline constexpr std::size_t kRangeWindows = 32;
inline constexpr std::size_t kRangeBytes = 64 * kRangeWindows;
inline constexpr std::uint32_t kNoEvent = 0xFFFFFFFFu;

struct RangeMarks {
  std::size_t start = 0;  // where the first window begins
  // cr[k + 1]: the CRs of window k (the last one marked only to look
  // ahead); cr[0]: those of the window before the stretch, zero when the
  // stretch does not follow one just marked. Zero after the windows marked.
  std::uint64_t cr[kRangeWindows + 3];
  // The events, as offsets from `start`, in order, ending with kNoEvent.
  std::uint32_t events[(kRangeWindows + 1) * 64 + 1];
};

// Marks the windows from `start` (a stretch and one window more, none at or
// past n). `lf_first`: an LF at `start` is an event, whatever precedes it.
template <class Lanes>
inline void mark_range(const unsigned char* b, std::size_t n, std::size_t start, bool lf_first,
                       RangeMarks& r) {
  r.start = start;
  std::size_t m = 0;
  // The CRs and events of window k, bit j for byte 64 k + j, none past n.
  auto mark = [&](std::size_t k, std::uint64_t cr, std::uint64_t events) {
    r.cr[k + 1] = cr;
    std::uint32_t offset = static_cast<std::uint32_t>(64 * k);
    // Nearly every window holds no event or one: the first is written
    // whether or not it is there, and counted only when it is.
    r.events[m] = offset + static_cast<std::uint32_t>(low_bit(events));
    m += events != 0;
    events &= events - 1;
    for (; events != 0; events &= events - 1) {
      r.events[m++] = offset + static_cast<std::uint32_t>(low_bit(events));
    }
  };
  // The windows wholly before n, then the one that n cuts short, if any.
  const std::size_t whole = std::min<std::size_t>(kRangeWindows + 1, (n - start) / 64);
  const unsigned char* at = b + start;
  std::size_t k = 0;
  for (; k < whole; ++k, at += 64) {
    mark(k, Lanes::bits(Lanes::eq(Lanes::load(at), '\r')), Lanes::bits(event_lanes<Lanes>(at)));
  }
  if (k <= kRangeWindows && start + 64 * k < n) {
    const std::uint64_t in_n = Lanes::below(n - start - 64 * k);
    mark(k, Lanes::bits(Lanes::eq(Lanes::load(at), '\r')) & in_n,
         Lanes::bits(event_lanes<Lanes>(at)) & in_n);
    ++k;
  }
  if (lf_first && b[start] == '\n' && (m == 0 || r.events[0] != 0)) {
    std::memmove(r.events + 1, r.events, m * sizeof r.events[0]);
    r.events[0] = 0;
    ++m;
  }
  r.cr[k + 1] = 0;
  r.events[m] = kNoEvent;
}

template <class Lanes>
inline FastStop scan_events(const FastBlock& block, std::size_t floor, std::size_t p,
                            ChunkTallies& tallies, TallyQueue& queue, char* name_room) {
  const unsigned char* b = block.data;
  const std::size_t n = block.n;
  const bool at_eof = block.at_eof;
  // The line start after the CR at `c`: an LF after it belongs to it.
  auto after_cr = [&](std::size_t c) {
    std::size_t f = c + 1;
    if (f < n && b[f] == '\n') ++f;
    return f;
  };
  // The unfinished last line: keep it, and look again from its undecided tail.
  auto carry_tail = [&]() -> FastStop {
    std::size_t c = last_cr_before<Lanes>(b, std::max(floor, block.plain), n);
    if (c != kNone) floor = after_cr(c);
    bool skip = floor == n && floor > 0 && b[floor - 1] == '\r';
    if (!at_eof && n - floor > kMaxLineLength) return exact_at(b, floor);
    return {FastStop::kCarry, floor, std::max(floor, undecided_tail(b, floor, n)), skip};
  };
  if (p >= n) return carry_tail();
  // No CR lies in [floor, no_cr_below): a long line's start was looked for
  // back to floor from there.
  std::size_t no_cr_below = 0;
  RangeMarks r;
  r.cr[0] = 0;
  // At the start the byte before p counts as not a CR: it may be a CR that
  // is a character of its line, after which an LF is one too.
  mark_range<Lanes>(b, n, p, true, r);
  for (;;) {
    for (std::size_t at = 0;; ++at) {
      std::uint32_t offset = r.events[at];
      if (offset >= kRangeBytes) break;  // the end, or the window looked ahead to
      std::size_t i = r.start + offset;
      if (i < p) continue;
      std::size_t k = offset / 64;
      std::size_t bit = offset % 64;
      std::size_t window = r.start + 64 * k;
      {
        // The lines before the one holding i hold no event: they count
        // nothing. Its start follows the last CR before i, in i's window or
        // the one before; further back only for a long line.
        std::size_t lo = std::max({floor, block.plain, no_cr_below});
        std::uint64_t here = r.cr[k + 1] & Lanes::below(bit);
        std::uint64_t before = r.cr[k];
        std::size_t c;
        if ((here | before) != 0) {
          std::size_t t = high_zeros(here);
          c = window + 63 - t - when_none(t, high_zeros(before));
          if (c < lo) c = kNone;
        } else {
          // A long line: back from i's window, as far as no earlier look
          // went, so that a long line full of events is looked through once.
          c = window > lo ? last_cr_before<Lanes>(b, lo, window) : kNone;
          if (c == kNone) no_cr_below = std::max(no_cr_below, window);
        }
        if (c != kNone) floor = after_cr(c);
      }
      // An event that is no E is a NUL, a Ctrl-Z or a lone LF.
      if (!same_letter(static_cast<char>(b[i]), 'E')) return exact_at(b, floor);

      // A possible middle of one of the two texts: is the whole text there?
      bool joined = same_letter(static_cast<char>(b[i + 2]), 'J');
      const TextForm& text = text_of(joined);
      if (i < floor + text.stop_at) {
        p = i + 1;
        continue;
      }
      std::size_t j = i - text.stop_at;
      std::size_t have = std::min(text.size, n - j);
      if (have < text.size) {
        if (at_eof || !text_start_at(b + j, text, have)) {
          p = i + 1;
          continue;
        }
        if (n - floor > kMaxLineLength) return exact_at(b, floor);
        return {FastStop::kCarry, floor, i, false};
      }
      if (!Lanes::text_at(b + j, text)) {
        p = i + 1;
        continue;
      }

      // The quick path: the line's CR in this window or the next, no other
      // event before it, at most 64 bytes from the line start.
      std::uint64_t here = r.cr[k + 1] & ~Lanes::below(bit + 1);
      std::uint64_t after = r.cr[k + 2];
      // (With no CR in either, e lies two windows on: too far for the quick path.)
      std::size_t t = low_bit(here);
      std::size_t e = window + t + when_none(t, low_bit(after));
      std::uint32_t next_event = r.events[at + 1];
      bool alone = next_event == kNoEvent || r.start + next_event > e;
      LineShape shape;
      if (e < n && e - floor < 64 && alone &&
          quick_shape<Lanes>(b + floor, e - floor, j - floor, joined, Lanes::load(b + floor),
                             shape)) {
        const NameCut cut = cut_of_shape(shape);
        const std::size_t size = cut.size();
        TallyKind kind = joined ? TallyKind::kJoin : TallyKind::kMessage;
        if (size - 1 < kShortName) {  // 1 to kShortName bytes
          const NameWords words = short_name_of<Lanes>(b + floor, cut, name_room);
          if (queue_tally(queue, tallies, words, hash_short_name(words), size, kind)) {
            return {FastStop::kFull};
          }
        } else if (size != 0 && count_name(b + floor, cut, kind, tallies, queue, name_room)) {
          return {FastStop::kFull};
        }
      } else {
        FastStop general = general_line(block, floor, i, j + text.size, tallies, queue, name_room);
        if (general.at != kNone) return general;
        e = general.resume;
      }
      // Past the line end.
      if (e + 1 >= n) return {FastStop::kCarry, n, n, e < n};
      floor = p = after_cr(e);
    }
    // The next stretch: straight on, or from p when a line took the scan
    // past the stretch's end.
    std::size_t next_start = r.start + kRangeBytes;
    if (next_start >= n) return carry_tail();
    if (p > next_start) {
      r.cr[0] = 0;
      mark_range<Lanes>(b, n, p, false, r);
    } else {
      r.cr[0] = r.cr[kRangeWindows];
      mark_range<Lanes>(b, n, next_start, false, r);
    }
  }
}

// The scan of one buffer; every name it queued is counted before it returns.
template <class Lanes>
inline FastStop scan(const FastBlock& block, std::size_t floor, std::size_t p,
                     ChunkTallies& tallies, char* name_room) {
  TallyQueue queue;
  FastStop stop = scan_events<Lanes>(block, floor, p, tallies, queue, name_room);
  if (flush_tallies(queue, tallies)) return {FastStop::kFull};
  return stop;
}
