/*
 * Works out which bytes of a growing log to count next, and takes the mark from which a later run
 * can go on. The opened log carries the state the functions share: its size is fixed at opening,
 * and its head sample is kept after the first read and serves each later mark. A new part starts
 * where the earlier mark ends, is scanned for line ends, and is then cut back to a point that
 * added bytes cannot move.
 */
#include "store/log_part.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "common/run_stop.h"
#include "platform/block_file.h"

namespace quillbox {
namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';

// The bytes [at, at + count) of the log, all of them.
void read_exactly(OpenLog& log, std::uint64_t at, std::size_t count, std::string& out) {
  out.resize(count);
  const Status read = read_log_bytes(log.file.fd, log.shown_name, at, count, out.data());
  if (!read.ok()) throw cannot_use(log.shown_name, read);
}

std::uint64_t size_of(const OpenLog& log) {
  if (log.size < 0) {
    throw RunStop{
        kExitIoError,
        {"(" + log.shown_name + ") is not a regular file: it cannot be counted in parts."}};
  }
  return static_cast<std::uint64_t>(log.size);
}

const std::string& head_of(OpenLog& log) {
  if (!log.head_read) {
    const std::uint64_t size = size_of(log);
    read_exactly(log, 0, static_cast<std::size_t>(std::min(size, kSampleBytes)), log.head);
    log.head_read = true;
  }
  return log.head;
}

char byte_at(OpenLog& log, std::uint64_t at) {
  std::string b;
  read_exactly(log, at, 1, b);
  return b[0];
}

Fingerprint whole_fingerprint(OpenLog& log, std::uint64_t bytes) {
  FingerprintStream hash;
  std::string block;
  for (std::uint64_t at = 0; at < bytes;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, bytes - at));
    read_exactly(log, at, want, block);
    fingerprint_add(hash, block);
    at += want;
  }
  return fingerprint_now(hash);
}

// The end of the last certain line end in [begin, size), or `begin` when
// there is none.
std::uint64_t last_certain_line_end(OpenLog& log, std::uint64_t begin, std::uint64_t size) {
  // Searches backwards, so the cost follows the length of the unfinished tail and not that of the
  // log. From begin 0, the bytes A B CR LF C give 4 and A B CR C give 3, while A B CR alone gives
  // 0, because an LF or a NUL may still follow.
  std::string b;
  std::uint64_t hi = size;
  while (hi > begin) {
    // Two bytes less than a block, so that the stretch and its neighbour on each side fit in
    // kBlock bytes; the neighbours let a CR at the edge of a stretch be judged like one inside it.
    std::uint64_t lo = hi - std::min<std::uint64_t>(kBlock - 2, hi - begin);
    // One byte before and one after the stretch, where there are any.
    std::uint64_t first = lo > 0 ? lo - 1 : 0;
    std::uint64_t last = std::min(size, hi + 1);
    read_exactly(log, first, static_cast<std::size_t>(last - first), b);
    for (std::uint64_t i = hi; i-- > lo;) {
      if (b[i - first] != kCr || i + 1 >= size) continue;
      if (i > 0 && (b[i - 1 - first] == kLf || b[i - 1 - first] == '\0')) continue;
      char next = b[i + 1 - first];
      if (next == '\0') continue;
      return next == kLf ? i + 2 : i + 1;
    }
    hi = lo;
  }
  return begin;
}

}  // namespace

OpenLog open_callers_log(const std::string& path, const std::string& shown_name) {
  OpenLog log;
  log.shown_name = shown_name;
  const Status opened = open_read_file(log.file, path);
  if (!opened.ok()) throw cannot_use(shown_name, opened);
  log.size = block_file_size(log.file.fd);
  if (log.size >= 0 && !file_identity_of(log.file.fd, log.identity)) {
    throw cannot_read(shown_name, errno);
  }
  return log;
}

LogMark log_mark_at(OpenLog& log, std::uint64_t bytes) {
  LogMark mark;
  mark.file = log.identity;
  mark.bytes = bytes;
  const std::string& head = head_of(log);
  mark.head = fingerprint_of(
      std::string_view(head).substr(0, static_cast<std::size_t>(std::min(bytes, kSampleBytes))));
  // With up to 65536 bytes `from` is 0, and head and tail cover the same bytes. A mark of 100000
  // bytes takes the other branch: its head covers bytes 0 to 65535 and its tail 34464 to 99999.
  if (bytes <= head.size()) {
    const std::size_t from = static_cast<std::size_t>(bytes - std::min(bytes, kSampleBytes));
    mark.tail = fingerprint_of(std::string_view(head).substr(from, bytes - from));
  } else {
    std::string tail;
    read_exactly(log, bytes - kSampleBytes, kSampleBytes, tail);
    mark.tail = fingerprint_of(tail);
  }
  return mark;
}

bool log_fits_mark(OpenLog& log, const LogMark& mark) {
  // Must come first: the reads below go up to mark.bytes, which would lie past the end of a
  // shorter log.
  if (mark.bytes > size_of(log)) return false;
  if (mark.whole) return whole_fingerprint(log, mark.bytes) == *mark.whole;
  const LogMark here = log_mark_at(log, mark.bytes);
  return here.head == mark.head && here.tail == mark.tail;
}

LogPart new_log_part(OpenLog& log, const LogMark* before, unsigned threads) {
  const std::uint64_t size = size_of(log);
  LogPart part;
  if (before != nullptr) {
    part.goes_on = true;
    part.counted_before = before->bytes;
  }
  const std::uint64_t from = part.counted_before;
  part.begin = from;
  part.end = from;
  part.line_ends.text_end = from;
  // Set before the early returns below, so that an empty part still carries a complete mark, at
  // the count already reached.
  part.mark = log_mark_at(log, from);
  if (from > 0) {
    const char last = byte_at(log, from - 1);
    if (last == kCtrlZ) return part;  // the log has ended
    if (last == kCr) {
      // NULs are dropped; an LF after them belongs to the counted line end.
      std::uint64_t at = from;
      while (at < size && byte_at(log, at) == '\0') ++at;
      if (at == size) {
        part.waiting = size - from;
        return part;  // nothing certain yet
      }
      // With `from` at 100, NULs at 100 and 101 and an LF at 102, the part begins at 103; were
      // byte 102 a letter, it would begin at 100.
      if (byte_at(log, at) == kLf) part.begin = at + 1;
    }
  }
  const Status read =
      log_line_ends(log.file.fd, log.shown_name, part.begin, size, threads, part.line_ends);
  if (!read.ok()) throw cannot_use(log.shown_name, read);
  part.end = part.line_ends.ctrl_z ? part.line_ends.text_end
                                   : last_certain_line_end(log, part.begin, size);
  part.mark = log_mark_at(log, part.end);
  // After a Ctrl-Z no later run has anything to pick up, so `waiting` stays 0 however many bytes
  // follow it.
  if (!part.line_ends.ctrl_z) part.waiting = size - part.end;
  return part;
}

}  // namespace quillbox
