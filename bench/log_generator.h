// A deterministic generator of realistic callers logs, for the benchmarks.
//
// The log is a run of caller sessions of about a dozen CR LF lines each: a
// separator, the logon, the security line, then conference joins, messages
// left (the parenthesis, QMAIL and plain forms), downloads, uploads, message
// reads, doors, bulletins and file lists in random order, the minutes used
// and the logoff. Busy conferences are picked more often than the rest, but
// every one of them is picked now and then. The same seed and conference
// count give the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quillbox::bench {

// The generator's only source of chance. Each draw moves `state` on, so adding, removing or
// reordering a draw changes every byte written after it.
struct Random {
  std::uint64_t state;
  // The step added to `state` is odd and the sum wraps modulo 2^64, so the state passes through
  // all 2^64 values before it repeats; the shifts and multiplications only mix a copy.
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1 and uses up one draw. `n` must not be 0, since it is the divisor.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

// Conferences take these words in turn by index, so the order here decides which word a number
// gets. With 40 conferences each word is used once; with 30000 each is shared by 750, and only the
// number in parentheses tells them apart.
const char* const kConferenceWords[] = {
    "Main Board",   "Games",       "Chatter",    "Programming", "Hardware", "Modems",
    "Sysops",       "Ham Radio",   "Music",      "Movies",      "Politics", "Science",
    "Trading Post", "Pascal",      "Basic",      "Assembly",    "Graphics", "Writers",
    "Genealogy",    "Sports",      "Flight Sim", "Amiga",       "Atari",    "Mac Users",
    "OS/2",         "Windows",     "Unix",       "Adult Talk",  "Cooking",  "Astronomy",
    "Cars",         "Pets",        "Religion",   "Jokes",       "Medical",  "Legal",
    "Shareware",    "Virus Alert", "Networks",   "Humor"};
constexpr std::uint32_t kWordCount = sizeof kConferenceWords / sizeof kConferenceWords[0];

const char* const kFirst[] = {"John",  "Mary",  "Bob",  "Linda", "Jim",   "Susan", "Dave",
                              "Karen", "Mike",  "Lisa", "Tom",   "Nancy", "Bill",  "Carol",
                              "Steve", "Donna", "Gary", "Ruth",  "Frank", "Joan"};
const char* const kLast[] = {"Smith", "Jones",  "Miller", "Davis",    "Wilson", "Moore", "Taylor",
                             "Clark", "Lewis",  "Walker", "Hall",     "Young",  "King",  "Wright",
                             "Baker", "Nelson", "Carter", "Mitchell", "Turner", "Parker"};
const char* const kCities[] = {"Dallas, TX", "Tulsa, OK", "Boise, ID", "Fresno, CA",
                               "Akron, OH",  "Reno, NV",  "Tampa, FL", "Mobile, AL",
                               "Omaha, NE",  "Salem, OR", "Provo, UT", "Flint, MI"};
const char* const kFiles[] = {"PKZ204G.EXE", "QMPRO.ZIP",  "DOOM1_2.ZIP", "TELIX322.ZIP",
                              "NEWUSER.TXT", "ARJ241.EXE", "GIFVIEW.ZIP", "TAXES93.ZIP",
                              "BBSLIST.ZIP", "VGAPAL.ZIP", "SCAN112.ZIP", "QEDIT30.ZIP"};
const char* const kDoors[] = {"TradeWars 2002", "Legend of the Red Dragon",
                              "BlackJack",      "Usurper",
                              "Global War",     "Solar Realms"};
// session() draws the index with a literal 6, so that number has to change together with this
// list.
const unsigned kSpeeds[] = {2400, 9600, 14400, 16800, 19200, 28800};

// N is deduced from the array, so a list can grow or shrink without touching its callers.
template <std::size_t N>
const char* pick(Random& r, const char* const (&list)[N]) {
  return list[r.below(N)];
}

// Lines pile up in `out`, which the generator only appends to. That lets a caller note the size
// before a session and cut back to it when the session does not fit.
struct Writer {
  std::string out;
  void line(const char* text) {
    out += text;
    out += "\r\n";
  }
};

struct Generator {
  Random r;
  // At least 1, because conference() divides by it; make_generator() sees to that.
  std::uint32_t conferences;
  // Scratch space for one line, overwritten by the next. Writer::line() copies it out first, and
  // snprintf cuts anything beyond 255 characters.
  char text[256];

  // Returns an index from 0; the log shows it plus 1. Seven draws in ten stay in the first tenth,
  // the rest range over all. For 40 conferences `busy` is 5, so indexes 0 to 4 get about 74% of
  // the picks (0.7 + 0.3 * 5 / 40). The + 1 keeps `busy` above 0 when there are fewer than ten.
  std::uint32_t conference() {
    std::uint32_t busy = conferences / 10 + 1;
    if (r.below(10) < 7) return r.below(busy);
    return r.below(conferences);
  }
  const char* conference_word(std::uint32_t c) { return kConferenceWords[c % kWordCount]; }

  void session(Writer& w) {
    unsigned hour = r.below(24), minute = r.below(60), node = r.below(8) + 1;
    const char* first = pick(r, kFirst);
    const char* last = pick(r, kLast);
    w.line("*******************************************************************************");
    std::snprintf(text, sizeof text, "(%02u:%02u) %s %s (%s) Node %u, Logon at %u bps", hour,
                  minute, first, last, pick(r, kCities), node, kSpeeds[r.below(6)]);
    w.line(text);
    std::snprintf(text, sizeof text, "Security level %u, %u minutes left today",
                  10 * (r.below(9) + 1), r.below(90) + 10);
    w.line(text);
    // 7 to 9 activities, one line each, plus the five fixed lines make a session of 12 to 14
    // lines.
    unsigned activities = 7 + r.below(3);
    for (unsigned k = 0; k < activities; ++k) activity(w);
    std::snprintf(text, sizeof text, "Minutes used: %u", r.below(60) + 1);
    w.line(text);
    std::snprintf(text, sizeof text, "(%02u:%02u) %s %s Logoff, Node %u", hour,
                  (minute + r.below(60)) % 60, first, last, node);
    w.line(text);
  }

  // The conference is drawn before the kind of line is known, even for kinds that do not print it.
  // The limits below are running totals out of 100: joins take 18, the next form 25 - 18 = 7, and
  // so on.
  void activity(Writer& w) {
    std::uint32_t c = conference();
    unsigned roll = r.below(100);
    if (roll < 18) {
      std::snprintf(text, sizeof text, "%s (%u) Conference Joined", conference_word(c), c + 1);
    } else if (roll < 25) {
      std::snprintf(text, sizeof text, "Message Left: %s (%u) to %s", conference_word(c), c + 1,
                    r.below(3) == 0 ? "ALL" : pick(r, kFirst));
    } else if (roll < 30) {
      std::snprintf(text, sizeof text, "Message Left via QMAIL (%u) %s #%u", c + 1,
                    conference_word(c), r.below(50000) + 1);
    } else if (roll < 32) {
      // This form carries no conference number, so indexes 3 and 43 both give "Programming" here.
      std::snprintf(text, sizeof text, "Message Left: %s #%u", conference_word(c),
                    r.below(5000) + 1);
    } else if (roll < 52) {
      std::snprintf(text, sizeof text, "Downloaded: %s (%u bytes) Zmodem, %u cps", pick(r, kFiles),
                    r.below(900000) + 1000, r.below(3000) + 200);
    } else if (roll < 58) {
      std::snprintf(text, sizeof text, "Uploaded: %s (%u bytes), %u cps", pick(r, kFiles),
                    r.below(900000) + 1000, r.below(3000) + 200);
    } else if (roll < 74) {
      std::snprintf(text, sizeof text, "Read %u messages in %s (%u)", r.below(200),
                    conference_word(c), c + 1);
    } else if (roll < 84) {
      std::snprintf(text, sizeof text, "Opened door: %s", pick(r, kDoors));
    } else if (roll < 92) {
      std::snprintf(text, sizeof text, "Viewed bulletin #%u", r.below(20) + 1);
    } else {
      // The day stops at 28, so it exists in whichever month is drawn.
      std::snprintf(text, sizeof text, "File list scanned, %u new files since %02u-%02u-92",
                    r.below(40), r.below(12) + 1, r.below(28) + 1);
    }
    w.line(text);
  }
};

// Appends whole sessions to `out` until it holds about `bytes` more bytes
// (never more than that).
inline void append_sessions(Generator& g, std::string& out, std::size_t bytes) {
  Writer w;
  // Taken before the swap, while `out` still holds its text; afterwards its size is 0.
  std::size_t limit = out.size() + bytes;
  // Swapping lets the sessions be appended behind the existing text without copying it.
  w.out.swap(out);
  for (;;) {
    std::size_t before = w.out.size();
    g.session(w);
    if (w.out.size() > limit) {
      // Drops the session that went over the limit. Its draws stay spent, so a later call with the
      // same generator goes on after it rather than repeating it.
      w.out.resize(before);
      break;
    }
  }
  out.swap(w.out);
}

// The braces fill the members in declaration order, so reordering Generator's fields breaks this.
inline Generator make_generator(std::uint64_t seed, std::uint32_t conferences) {
  return Generator{{seed}, conferences == 0 ? 1 : conferences, {}};
}

}  // namespace quillbox::bench
