// Which part of a callers log a run counts when the log may grow between
// runs, and the mark that says how far a log has been counted.
//
// A mark is a count of bytes from the log's start and the fingerprint of
// those bytes. The part a run counts ends at the last line end that no byte
// added later can change: a CR whose preceding byte is neither an LF nor a
// NUL (such a CR always ends a line) and that is followed by a byte other
// than a NUL; an LF directly after it belongs to it. A Ctrl-Z ends the log:
// the part then ends directly after it, and nothing after it is ever
// counted. An unfinished last line waits for a later run.
//
// A log goes on from its mark when its first bytes still have the mark's
// fingerprint; otherwise (replaced, truncated, rotated, rewritten) it is
// counted from its start. A log whose counted part ended at a CR may have an
// LF added to that line end later (after NULs, which are dropped): those
// bytes belong to the counted line and are passed over.
//
// Each function reads the log once from its start, at most to its size when
// the function began, in large blocks; memory does not grow with the log.
// Throws RunStop (74) when the log cannot be opened or read, or is not a
// regular file.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/fingerprint.h"

namespace quillbox {

struct LogMark {
  std::uint64_t bytes = 0;  // counted from the log's start
  Fingerprint fingerprint;  // of those bytes
  friend bool operator==(const LogMark&, const LogMark&) = default;
};

struct LogPart {
  bool goes_on = false;              // the log went on from the mark given
  std::uint64_t counted_before = 0;  // the mark's bytes, when it went on
  std::uint64_t begin = 0;           // the part to count: [begin, end)
  std::uint64_t end = 0;
  LogMark mark;               // the new mark: the log's first `end` bytes
  std::uint64_t waiting = 0;  // bytes after `end` of an unfinished last line, left for later
};

// The part of the log at `path` that follows `before` (none: a log not
// counted yet) up to its last certain line end.
LogPart new_log_part(const std::string& path, const std::string& shown_name, const LogMark* before);

// The mark of a log counted whole when it had `size` bytes: at its end, or
// directly after a Ctrl-Z before it.
LogMark whole_log_mark(const std::string& path, const std::string& shown_name, std::uint64_t size);

// The size of the log at `path`, or -1 when it is not a regular file.
std::int64_t log_size(const std::string& path, const std::string& shown_name);

}  // namespace quillbox
