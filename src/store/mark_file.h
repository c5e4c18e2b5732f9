// The mark file QUILLBOX.MRK: how far each callers log has been counted,
// kept beside the store its marks belong to.
//
// A mark set holds the marks (store/log_part.h) of the logs counted into one
// store content, each with the name the log was last counted by (for
// messages only: a log is known by its file and its bytes), the most
// recently used first, and the fingerprint of that content's conference
// triples (store_fingerprint(): the header lines, BBS name and start date,
// may be edited freely). The file keeps two sets: the newest first, then
// the one it was made from. It is put in place before the store, so
// whatever ends a run, one of its sets belongs to the QUILLBOX.DAT the next
// run finds.
//
// The file is text with CR LF lines, its last line a fingerprint of every
// byte before it, so that any change to it (a changed byte, a line lost or
// added) is seen:
//   QUILLBOX MARKS 2
//   STORE <fingerprint, or NONE for no QUILLBOX.DAT>
//   LOG <volume>:<file> <bytes> <head> <tail> <log name>   (one line per log)
//   STORE ...                                            (the older set)
//   LOG ...
//   CHECK <fingerprint>
// Files of the older form ("QUILLBOX MARKS 1": LOG <bytes> <fingerprint>
// <name>, END, a store fingerprint over the whole file, no check line) are
// read too; they are always written in the new form.
//
// A set keeps one mark per file, and at most kMaxMarks marks: beyond that
// the least recently used go, so the file stays small however many logs
// come and go. Reading, checking and writing take time in proportion to the
// file's size. This module touches no file and prints nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fingerprint.h"
#include "store/log_part.h"

namespace quillbox {

extern const char kMarkFileName[];  // "QUILLBOX.MRK"

inline constexpr std::size_t kMaxMarks = 1000;

// The largest mark file the format holds: its header and CHECK lines, and
// two sets, each a STORE line and at most kMaxMarks LOG lines of at most 20
// digits for each number, two fingerprints and a log name no longer than
// the longest path the system opens. A larger file is no mark file,
// whatever it is (and it is not read further than that).
inline constexpr std::size_t kMaxMarkNameLength = 4095;
inline constexpr std::size_t kMaxMarkFileBytes =
    (16 + 2) + (6 + 32 + 2) +
    2 * ((6 + 32 + 2) +
         kMaxMarks * (4 + 20 + 1 + 20 + 1 + 20 + 1 + 32 + 1 + 32 + 1 + kMaxMarkNameLength + 2));

struct NamedMark {
  std::string log_name;  // as the command line gave it, in capitals
  LogMark mark;
};

struct MarkSet {
  std::optional<Fingerprint> store;  // none: there was no QUILLBOX.DAT
  bool whole_store = false;          // older form: `store` is of the whole file
  std::vector<NamedMark> logs;       // the most recently used first
};

// Newest first; at most two.
struct MarkFile {
  std::vector<MarkSet> sets;
};

// The fingerprint of a store's conference triples: its bytes after its
// first two lines.
Fingerprint store_fingerprint(std::string_view store_bytes);

// False, with what is wrong in `why`, when `bytes` is not a mark file as
// mark_file_content() (or the older form) writes it.
bool read_mark_file(std::string_view bytes, MarkFile& marks, std::string& why);

// Sets of the older form whose store fingerprint is that of `store_bytes`
// take the new form of it; the others belong to no store.
void adopt_older_store_form(MarkFile& marks, std::string_view store_bytes);

// The file holding `newest`, then `older` when there is one.
std::string mark_file_content(const MarkSet& newest, const MarkSet* older);

// The set that belongs to a store with the fingerprint `store` (none: no
// store), or nullptr.
const MarkSet* marks_for_store(const MarkFile& marks, const std::optional<Fingerprint>& store);

// Puts `mark` first in `set` under `log_name`, in place of any mark of the
// same file (or, of the older form, of the same name), and drops the least
// recently used marks beyond kMaxMarks.
void set_log_mark(MarkSet& set, const std::string& log_name, const LogMark& mark);

// True when `log_name` can be written as the end of a mark line and read
// back unchanged: it holds no CR, LF, NUL or Ctrl-Z.
bool fits_mark_name(std::string_view log_name);

}  // namespace quillbox
