// The caller-log scanner against a plain model of its rules: the cleaned
// line, the join rule, the three message forms with 1-based positions and
// cuts, the names the store could not hold, and a linear tally table. The
// whole input is one callers log; the lines come from the text reader (whose
// own rules reader_fuzz checks).
#include <cstdint>
#include <string>
#include <vector>

#include "common/tallies.h"
#include "fuzz_check.h"
#include "platform/text_reader.h"
#include "scan/scanner.h"

namespace {

using Text = std::string;

// Position of the first `what` in `text`, from 1; 0 when absent.
long long pos(const Text& text, const Text& what) {
  std::size_t at = text.find(what);
  return at == Text::npos ? 0 : static_cast<long long>(at) + 1;
}

// The cut (start s, length n), both at least 1 and 0.
Text cut_of(const Text& text, long long s, long long n) {
  if (s > static_cast<long long>(text.size())) return "";
  return text.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(n));
}

Text cleaned_of(const Text& raw) {
  Text l;
  for (char c : raw) l.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  while (!l.empty() && l.back() == ' ') l.pop_back();
  std::size_t lead = 0;
  while (lead < l.size() && l[lead] == ' ') ++lead;
  return l.substr(lead);
}

// A name one store line holds and gives back: no NUL or Ctrl-Z, no CR but
// right after an LF, and not ending in an LF (its CR LF would read as text).
bool holdable(const Text& name) {
  if (!name.empty() && name.back() == '\n') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0' || name[i] == 26) return false;
    if (name[i] == '\r' && (i == 0 || name[i - 1] != '\n')) return false;
  }
  return true;
}

enum Kind { kNothing, kJoin, kMessage };

// What one line counts, and for which name ("" counts nothing).
Kind model_line(const Text& raw, Text& name) {
  name.clear();
  Text l = cleaned_of(raw);
  const long long a = pos(l, "CONFERENCE JOINED");
  const long long b = pos(l, "MESSAGE LEFT");
  Kind kind = kNothing;
  if (a != 0) {
    // A line holding both is a join; the message rule is not applied.
    name = cut_of(l, 1, pos(l, ")"));
    kind = kJoin;
  } else if (b != 0) {
    kind = kMessage;
    if (pos(l, "VIA QMAIL") != 0) {
      const long long p = pos(l, "(");
      const long long q = pos(l, "#");
      if (p >= 1 && q > p) {
        Text first = cut_of(l, p, q - p - 1);
        const long long s = pos(first, " ");
        if (s >= 1) {
          name = cut_of(first, s + 1, static_cast<long long>(first.size()) - s) + " " +
                 cut_of(first, 1, s - 1);
        }
      }
    } else if (pos(l, ")") != 0) {
      const long long p = pos(l, ":");
      const long long q = pos(l, ")");
      if (q - p - 1 >= 0) name = cut_of(l, p + 2, q - p - 1);
    } else {
      const long long p = pos(l, ":");
      const long long q = pos(l, "#");
      if (q - p - 3 >= 0) name = cut_of(l, p + 2, q - p - 3);
    }
  }
  if (!holdable(name)) name.clear();
  return kind;
}

struct ModelTally {
  Text name;
  std::int64_t joins = 0;
  std::int64_t messages = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string log(reinterpret_cast<const char*>(data), size);

  // The model, line by line.
  std::vector<ModelTally> expected;
  {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, log, "LOG");
    std::string line;
    std::string name;
    while (!quillbox::reader_at_end(reader)) {
      FUZZ_CHECK(quillbox::read_line(reader, line));
      Kind kind = model_line(line, name);

      // The scanner's own classification of the line agrees.
      std::string cut;
      quillbox::LineEvent event = quillbox::classify_line(line, cut);
      FUZZ_CHECK(static_cast<int>(event) == static_cast<int>(kind));
      FUZZ_CHECK(cut == name);

      if (kind == kNothing || name.empty()) continue;
      ModelTally* entry = nullptr;
      for (ModelTally& t : expected) {
        if (t.name == name) {
          entry = &t;
          break;
        }
      }
      if (entry == nullptr) {
        expected.push_back(ModelTally{name, 0, 0});
        entry = &expected.back();
      }
      (kind == kJoin ? entry->joins : entry->messages) += 1;
    }
  }

  // The scanner over the whole log.
  quillbox::TextReader reader;
  quillbox::open_reader_memory(reader, log, "LOG");
  quillbox::LogTallies tallies;
  quillbox::scan_reader(reader, tallies);

  FUZZ_CHECK(tallies.entries.size() == expected.size());
  FUZZ_CHECK(tallies.index.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const quillbox::ConferenceTally& got = tallies.entries[i];
    FUZZ_CHECK(got.name == expected[i].name);
    FUZZ_CHECK(got.joins == expected[i].joins);
    FUZZ_CHECK(got.messages == expected[i].messages);
    FUZZ_CHECK(tallies.index.find(got.name) == i);
  }
  return 0;
}
