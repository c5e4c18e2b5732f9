#include "scan/line_ends.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "platform/block_file.h"
#include "platform/os.h"
#include "platform/read_file.h"
#include "scan/fast_scan.h"
#include "scan/scan_file.h"

namespace quillbox {

LineEnds line_ends_of(int fd) {
  if (fd < 0 || block_file_size(fd) < 0) return LineEnds::kDos;
  std::vector<char> block(1 << 16);
  bool lf = false;
  for (std::int64_t at = 0;;) {
    long n = block_file_read(fd, block.data(), block.size(), at);
    if (n < 0) return LineEnds::kUnreadable;
    if (n == 0) break;
    const char* begin = block.data();
    const char* end = begin + n;
    const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == 26; });
    // Looks only before the stop, so an LF behind a Ctrl-Z does not count; the flag outlives the
    // block.
    lf = lf || std::find(begin, stop, '\n') != stop;
    if (stop != end) {
      // A CR outweighs LFs already seen: "a", LF, "b", CR is kDos.
      if (*stop == '\r') return LineEnds::kDos;
      break;  // Ctrl-Z: the end of the text
    }
    at += n;
  }
  return lf ? LineEnds::kLfAlone : LineEnds::kDos;
}

std::vector<std::string> lf_alone_lines(const std::string& shown_name) {
  return {"The lines of (" + shown_name + ") end in LF alone, without CR.",
          "Convert it to CR LF line ends, for example with unix2dos."};
}

RunStop with_line_end_hint(RunStop stop, int fd, const std::string& shown_name) {
  // kUnreadable adds nothing here, so a failed second look leaves the first message as it was.
  if (line_ends_of(fd) == LineEnds::kLfAlone) {
    for (std::string& line : lf_alone_lines(shown_name)) stop.lines.push_back(std::move(line));
  }
  return stop;
}

namespace {

// Read in blocks that stay in the processor's cache: copying larger ones out
// of the page cache costs several times as much here.
constexpr std::size_t kCheckBlock = 1 << 16;
constexpr std::uint64_t kNone = ~std::uint64_t{0};
// Stretches shorter than this are not worth a thread of their own.
constexpr std::uint64_t kMinStretch = 16 << 20;

// The last byte before `at` that is not a NUL, going back no further than
// `begin`; a NUL when there is none (the start of a line).
char last_text_byte_before(int fd, const std::string& shown_name, std::uint64_t begin,
                           std::uint64_t at) {
  char piece[4096];
  while (at > begin) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, at - begin));
    read_log_bytes(fd, shown_name, at - n, n, piece);
    for (std::size_t k = n; k > 0; --k) {
      if (piece[k - 1] != '\0') return piece[k - 1];
    }
    at -= n;
  }
  return '\0';
}

// The first LF in bytes[0, text) whose last byte before it that is not a
// NUL is no CR; `last` is that byte for bytes[0]. kNone when there is none.
std::uint64_t first_stray_lf(const char* bytes, std::size_t text, char last) {
  for (std::size_t from = 0; from < text;) {
    const char* lf = static_cast<const char*>(std::memchr(bytes + from, '\n', text - from));
    if (lf == nullptr) break;
    const std::size_t i = static_cast<std::size_t>(lf - bytes);
    std::size_t k = i;
    while (k > 0 && bytes[k - 1] == '\0') --k;
    if ((k > 0 ? bytes[k - 1] : last) != '\r') return i;
    from = i + 1;
  }
  return kNone;
}

struct Finding {
  std::uint64_t stray_lf = kNone;  // offsets in the file
  std::uint64_t ctrl_z = kNone;
};

// What [from, to) of the range that starts at `begin` holds, up to its
// first stray LF or Ctrl-Z. Each block is read with the byte before it, so
// that most blocks are told clean by one pass that the compiler makes wide;
// only a block with an LF after something other than a CR (a stray LF, or
// NULs between a CR and its LF) is looked at closely.
Finding find_in_stretch(int fd, const std::string& shown_name, std::uint64_t begin,
                        std::uint64_t from, std::uint64_t to) {
  Finding found;
  std::vector<char> buffer(kCheckBlock + 1);
  for (std::uint64_t at = from; at < to;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBlock, to - at));
    const std::size_t before = at > begin ? 1 : 0;
    read_log_bytes(fd, shown_name, at - before, want + before, buffer.data() + 1 - before);
    if (before == 0) buffer[0] = '\0';  // the range starts a line
    const char* bytes = buffer.data() + 1;
    const char* stop = static_cast<const char*>(std::memchr(bytes, '\x1a', want));
    const std::size_t text = stop != nullptr ? static_cast<std::size_t>(stop - bytes) : want;
    unsigned char suspect = 0;
    for (std::size_t i = 0; i < text; ++i) {
      suspect |= static_cast<unsigned char>((bytes[i] == '\n') & (bytes[i - 1] != '\r'));
    }
    if (suspect != 0) {
      const char last = last_text_byte_before(fd, shown_name, begin, at);
      const std::uint64_t i = first_stray_lf(bytes, text, last);
      if (i != kNone) {
        found.stray_lf = at + i;
        return found;
      }
    }
    if (stop != nullptr) {
      found.ctrl_z = at + text;
      return found;
    }
    at += want;
  }
  return found;
}

// The number of LFs in [begin, end).
std::uint64_t lfs_between(int fd, const std::string& shown_name, std::uint64_t begin,
                          std::uint64_t end) {
  std::vector<char> block(kCheckBlock);
  std::uint64_t lfs = 0;
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBlock, end - at));
    read_log_bytes(fd, shown_name, at, want, block.data());
    lfs += static_cast<std::uint64_t>(std::count(block.data(), block.data() + want, '\n'));
    at += want;
  }
  return lfs;
}

}  // namespace

void read_log_bytes(int fd, const std::string& shown_name, std::uint64_t at, std::size_t count,
                    char* out) {
  for (std::size_t have = 0; have < count;) {
    const long n =
        block_file_read(fd, out + have, count - have, static_cast<std::int64_t>(at + have));
    if (n < 0) throw cannot_read(shown_name, errno);
    if (n == 0) throw cannot_read(shown_name, EIO);  // the log shrank under the run
    have += static_cast<std::size_t>(n);
  }
}

LogLineEnds log_line_ends(int fd, const std::string& shown_name, std::uint64_t begin,
                          std::uint64_t end) {
  // The range is cut into stretches read at once, one per scan thread; the
  // first finding of the first stretch that has one is the range's.
  const std::uint64_t length = end > begin ? end - begin : 0;
  const std::uint64_t most = std::max<std::uint64_t>(1, length / kMinStretch);
  const auto count = static_cast<std::size_t>(
      std::min<std::uint64_t>(scan_threads(scan_options_from_environment()), most));
  std::vector<Finding> found(count);
  std::vector<std::exception_ptr> failed(count);
  std::vector<std::thread> threads;
  auto check = [&](std::size_t k) {
    try {
      const std::uint64_t from = begin + length * k / count;
      const std::uint64_t to = begin + length * (k + 1) / count;
      found[k] = find_in_stretch(fd, shown_name, begin, from, to);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  for (std::size_t k = 1; k < count; ++k) {
    try {
      threads.emplace_back(check, k);
    } catch (const std::system_error&) {
      check(k);  // no thread to be had: here, after the others
    }
  }
  check(0);
  for (std::thread& thread : threads) thread.join();
  LogLineEnds ends;
  ends.text_end = end;
  for (std::size_t k = 0; k < count; ++k) {
    if (failed[k]) std::rethrow_exception(failed[k]);
    if (found[k].stray_lf != kNone) {
      ends.stray_lf = true;
      ends.lf_offset = found[k].stray_lf;
      ends.lf_line = 1 + lfs_between(fd, shown_name, begin, ends.lf_offset);
      return ends;
    }
    if (found[k].ctrl_z != kNone) {
      ends.ctrl_z = true;
      ends.text_end = found[k].ctrl_z + 1;
      return ends;
    }
  }
  return ends;
}

LogLineEnds log_line_ends_met(int fd, const std::string& shown_name, std::uint64_t begin,
                              std::uint64_t end, const LineEndsMet& met) {
  LogLineEnds ends;
  ends.text_end = end;
  if (met.stray_lf >= 0) {
    ends.stray_lf = true;
    ends.lf_offset = static_cast<std::uint64_t>(met.stray_lf);
    ends.lf_line = 1 + lfs_between(fd, shown_name, begin, ends.lf_offset);
  } else if (met.ctrl_z >= 0) {
    ends.ctrl_z = true;
    ends.text_end = static_cast<std::uint64_t>(met.ctrl_z) + 1;
  }
  return ends;
}

void refuse_stray_lf(const LogLineEnds& ends, const std::string& shown_name, bool new_part) {
  if (!ends.stray_lf) return;
  const std::string where = "line " + grouped_number(ends.lf_line) +
                            (new_part ? " of the part added since the last run" : "") +
                            " (byte offset " + grouped_number(ends.lf_offset) + ")";
  throw RunStop{
      kExitDataError,
      {"The callers log (" + shown_name + ") holds a line that ends in LF alone, without CR,",
       "first at " + where + ": by the DOS line rule it runs into the next line.",
       "Convert such lines to CR LF, for example with unix2dos (in the dos2unix package),",
       "which leaves CR LF lines as they are, and run QUILLBOX again."}};
}

}  // namespace quillbox
