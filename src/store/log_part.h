// The callers log as a run holds it, which part of it the run counts when
// the log may grow between runs, and the mark that says how far a log has
// been counted.
//
// A run opens its log once (open_callers_log()); the line-end check, the
// scan, the marks and the part counted all read that descriptor and take
// the size it had when opened, so a log replaced while the run reads it
// cannot mix two files.
//
// A mark is a count of bytes from the log's start, the file that held them
// (platform/file_identity.h) and fingerprints of a bounded sample of them:
// their first and their last kSampleBytes. A log fits a mark when it holds
// at least that many bytes and its samples at that count have the mark's
// fingerprints, so telling whether a log went on costs two small reads
// whatever its size. (A mark of the older form holds the fingerprint of all
// its bytes instead; fitting it reads them all.)
//
// The part a run counts ends at the last line end that no byte added later
// can change: a CR whose preceding byte is neither an LF nor a NUL (such a
// CR always ends a line) and that is followed by a byte other than a NUL;
// an LF directly after it belongs to it. A Ctrl-Z ends the log: the part
// then ends directly after it, and nothing after it is ever counted. An
// unfinished last line waits for a later run. A log whose counted part
// ended at a CR may have an LF added to that line end later (after NULs,
// which are dropped): those bytes belong to the counted line and are passed
// over.
//
// The functions read in large blocks; memory does not grow with the log.
// They throw RunStop (74) when the log cannot be opened or read, or, where
// a part is asked for, is not a regular file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/fingerprint.h"
#include "platform/file_identity.h"
#include "platform/line_ends.h"
#include "platform/read_file.h"

namespace quillbox {

inline constexpr std::uint64_t kSampleBytes = 64 * 1024;

struct OpenLog {
  ReadFile file;
  std::string shown_name;
  std::int64_t size = -1;  // when opened; -1: not a regular file (a pipe)
  FileIdentity identity;   // for a regular file
  std::string head;        // its first kSampleBytes, once read
  bool head_read = false;
};

// Opens the log at `path` for the whole run.
OpenLog open_callers_log(const std::string& path, const std::string& shown_name);

struct LogMark {
  FileIdentity file;                 // the file whose bytes were counted
  std::uint64_t bytes = 0;           // counted from the log's start
  Fingerprint head;                  // of the first min(bytes, kSampleBytes)
  Fingerprint tail;                  // of the last min(bytes, kSampleBytes)
  std::optional<Fingerprint> whole;  // a mark of the older form: of all `bytes`
  friend bool operator==(const LogMark&, const LogMark&) = default;
};

// The mark of the first `bytes` bytes of the log (at most its size).
LogMark log_mark_at(OpenLog& log, std::uint64_t bytes);

// True when the log holds the bytes `mark` was taken of, as far as the
// mark's fingerprints tell.
bool log_fits_mark(OpenLog& log, const LogMark& mark);

struct LogPart {
  bool goes_on = false;              // the log went on from the mark given
  std::uint64_t counted_before = 0;  // the mark's bytes, when it went on
  std::uint64_t begin = 0;           // the part to count: [begin, end)
  std::uint64_t end = 0;
  LogLineEnds line_ends;      // of the bytes from `begin` to the log's size
  LogMark mark;               // the new mark: the log's first `end` bytes
  std::uint64_t waiting = 0;  // bytes after `end` of an unfinished last line, left for later
};

// The part of the log that follows `before` (none: a log not counted yet;
// else a mark the log fits) up to its last certain line end. Up to
// `threads` threads read it for its line ends.
LogPart new_log_part(OpenLog& log, const LogMark* before, unsigned threads);

}  // namespace quillbox
