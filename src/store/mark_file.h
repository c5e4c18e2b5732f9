// The mark file QUILLBOX.MRK: how far each callers log has been counted, for
// runs that count only what is new in a log.
//
// A mark set holds the marks (scan/log_part.h) of the logs by name, and the
// fingerprint of the QUILLBOX.DAT content whose totals hold exactly the
// bytes they mark. The file keeps two sets: the newest first, then the one
// it was made from. The file is put in place before the store, so whatever
// ends a run, one of its sets belongs to the QUILLBOX.DAT the next run
// finds; the run takes that one.
//
// The file is text with CR LF lines:
//   QUILLBOX MARKS 1
//   STORE <fingerprint, or NONE for no QUILLBOX.DAT>
//   LOG <bytes> <fingerprint> <log name>      (one line per log)
//   STORE ...                                 (the older set)
//   LOG ...
//   END
// This module touches no file and prints nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/log_part.h"
#include "toolkit/fingerprint.h"

namespace quillbox {

extern const char kMarkFileName[];  // "QUILLBOX.MRK"

// The largest mark file the format holds: its header and END lines, and two
// sets, each a STORE line and at most kMaxMarksPerSet LOG lines of at most
// 20 digits of bytes, a fingerprint and a log name no longer than the
// longest path the system opens. A larger file is no mark file, whatever
// it is (and it is not read further than that).
constexpr std::size_t kMaxMarksPerSet = 65535;
constexpr std::size_t kMaxMarkNameLength = 4095;
constexpr std::size_t kMaxMarkFileBytes =
    (16 + 2) + (3 + 2) +
    2 * ((6 + 32 + 2) + kMaxMarksPerSet * (4 + 20 + 1 + 32 + 1 + kMaxMarkNameLength + 2));

struct NamedMark {
  std::string log_name;  // as the command line gave it, in capitals
  LogMark mark;
};

struct MarkSet {
  std::optional<Fingerprint> store;  // none: there was no QUILLBOX.DAT
  std::vector<NamedMark> logs;
};

// Newest first; at most two.
struct MarkFile {
  std::vector<MarkSet> sets;
};

// False, with the number of the first line that is wrong in `bad_line`, when
// `bytes` is not a mark file as mark_file_content() writes it.
bool read_mark_file(std::string_view bytes, MarkFile& marks, long& bad_line);

// The file holding `newest`, then `older` when there is one.
std::string mark_file_content(const MarkSet& newest, const MarkSet* older);

// The set that belongs to a store with the fingerprint `store` (none: no
// store), or nullptr.
const MarkSet* marks_for_store(const MarkFile& marks, const std::optional<Fingerprint>& store);

// The mark of `log_name`, or nullptr.
const LogMark* find_log_mark(const MarkSet& set, std::string_view log_name);

// Sets the mark of `log_name`, adding it after the others when it is new.
void set_log_mark(MarkSet& set, const std::string& log_name, const LogMark& mark);

// True when `log_name` can be written as the end of a mark line and read
// back unchanged: it holds no CR, LF, NUL or Ctrl-Z.
bool fits_mark_name(std::string_view log_name);

}  // namespace quillbox
