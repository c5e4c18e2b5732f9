#include "platform/line_ends.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/block_file.h"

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
    lf = lf || std::find(begin, stop, '\n') != stop;
    if (stop != end) {
      if (*stop == '\r') return LineEnds::kDos;
      break;  // Ctrl-Z: the end of the text
    }
    at += n;
  }
  return lf ? LineEnds::kLfAlone : LineEnds::kDos;
}

namespace {

// Read in blocks that stay in the processor's cache: copying larger ones out
// of the page cache costs several times as much here.
constexpr std::size_t kCheckBlock = 1 << 16;
constexpr std::uint64_t kNone = ~std::uint64_t{0};
// Stretches shorter than this are not worth a thread of their own.
constexpr std::uint64_t kMinStretch = 16 << 20;

struct Reading {
  int fd;
  const std::string& path;
  std::uint64_t begin;  // the start of the range: a line start
};

// The last byte before `at` that is not a NUL, going back no further than
// the range's start; a NUL when there is none (the start of a line).
Status last_text_byte_before(const Reading& in, std::uint64_t at, char& last) {
  char piece[4096];
  last = '\0';
  while (at > in.begin) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, at - in.begin));
    const Status read = read_log_bytes(in.fd, in.path, at - n, n, piece);
    if (!read.ok()) return read;
    for (std::size_t k = n; k > 0; --k) {
      if (piece[k - 1] != '\0') {
        last = piece[k - 1];
        return Status{};
      }
    }
    at -= n;
  }
  return Status{};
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
  Status read;
  std::uint64_t stray_lf = kNone;  // offsets in the file
  std::uint64_t ctrl_z = kNone;
};

// What [from, to) of the range holds, up to its first stray LF or Ctrl-Z.
// Each block is read with the byte before it, so that most blocks are told
// clean by one pass that the compiler makes wide; only a block with an LF
// after something other than a CR (a stray LF, or NULs between a CR and
// its LF) is looked at closely.
Finding find_in_stretch(const Reading& in, std::uint64_t from, std::uint64_t to) {
  Finding found;
  std::vector<char> buffer(kCheckBlock + 1);
  for (std::uint64_t at = from; at < to;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBlock, to - at));
    const std::size_t before = at > in.begin ? 1 : 0;
    found.read =
        read_log_bytes(in.fd, in.path, at - before, want + before, buffer.data() + 1 - before);
    if (!found.read.ok()) return found;
    if (before == 0) buffer[0] = '\0';  // the range starts a line
    const char* bytes = buffer.data() + 1;
    const char* stop = static_cast<const char*>(std::memchr(bytes, '\x1a', want));
    const std::size_t text = stop != nullptr ? static_cast<std::size_t>(stop - bytes) : want;
    unsigned char suspect = 0;
    for (std::size_t i = 0; i < text; ++i) {
      suspect |= static_cast<unsigned char>((bytes[i] == '\n') & (bytes[i - 1] != '\r'));
    }
    if (suspect != 0) {
      char last = '\0';
      found.read = last_text_byte_before(in, at, last);
      if (!found.read.ok()) return found;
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
Status lfs_between(const Reading& in, std::uint64_t end, std::uint64_t& lfs) {
  std::vector<char> block(kCheckBlock);
  lfs = 0;
  for (std::uint64_t at = in.begin; at < end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBlock, end - at));
    const Status read = read_log_bytes(in.fd, in.path, at, want, block.data());
    if (!read.ok()) return read;
    lfs += static_cast<std::uint64_t>(std::count(block.data(), block.data() + want, '\n'));
    at += want;
  }
  return Status{};
}

// `ends` with the stray LF at `offset`, its line counted.
Status with_stray_lf(const Reading& in, std::uint64_t offset, LogLineEnds& ends) {
  ends.stray_lf = true;
  ends.lf_offset = offset;
  std::uint64_t lfs = 0;
  const Status read = lfs_between(in, offset, lfs);
  ends.lf_line = 1 + lfs;
  return read;
}

}  // namespace

Status read_log_bytes(int fd, const std::string& path, std::uint64_t at, std::size_t count,
                      char* out) {
  for (std::size_t have = 0; have < count;) {
    const long n =
        block_file_read(fd, out + have, count - have, static_cast<std::int64_t>(at + have));
    if (n < 0) return failed(StatusCode::kRead, path);
    if (n == 0) {
      errno = EIO;  // the file shrank under the run
      return failed(StatusCode::kRead, path);
    }
    have += static_cast<std::size_t>(n);
  }
  return Status{};
}

Status log_line_ends(int fd, const std::string& path, std::uint64_t begin, std::uint64_t end,
                     unsigned threads, LogLineEnds& ends) {
  // The range is cut into stretches read at once, one per thread; the first
  // finding of the first stretch that has one is the range's.
  const Reading in{fd, path, begin};
  const std::uint64_t length = end > begin ? end - begin : 0;
  const std::uint64_t most = std::max<std::uint64_t>(1, length / kMinStretch);
  const auto count = static_cast<std::size_t>(std::clamp<std::uint64_t>(threads, 1, most));
  std::vector<Finding> found(count);
  std::vector<std::exception_ptr> thrown(count);  // out of memory on a thread
  std::vector<std::thread> running;
  auto check = [&](std::size_t k) {
    try {
      const std::uint64_t from = begin + length * k / count;
      const std::uint64_t to = begin + length * (k + 1) / count;
      found[k] = find_in_stretch(in, from, to);
    } catch (...) {
      thrown[k] = std::current_exception();
    }
  };
  for (std::size_t k = 1; k < count; ++k) {
    try {
      running.emplace_back(check, k);
    } catch (const std::system_error&) {
      check(k);  // no thread to be had: here, after the others
    }
  }
  check(0);
  for (std::thread& thread : running) thread.join();
  ends = LogLineEnds{};
  ends.text_end = end;
  for (std::size_t k = 0; k < count; ++k) {
    if (thrown[k]) std::rethrow_exception(thrown[k]);
    const Finding& f = found[k];
    if (!f.read.ok()) return f.read;
    if (f.stray_lf != kNone) return with_stray_lf(in, f.stray_lf, ends);
    if (f.ctrl_z != kNone) {
      ends.ctrl_z = true;
      ends.text_end = f.ctrl_z + 1;
      return Status{};
    }
  }
  return Status{};
}

Status log_line_ends_met(int fd, const std::string& path, std::uint64_t begin, std::uint64_t end,
                         const LineEndsMet& met, LogLineEnds& ends) {
  ends = LogLineEnds{};
  ends.text_end = end;
  if (met.stray_lf >= 0 && met.stray_lf_line >= 0) {
    ends.stray_lf = true;
    ends.lf_offset = static_cast<std::uint64_t>(met.stray_lf);
    ends.lf_line = static_cast<std::uint64_t>(met.stray_lf_line);
    return Status{};
  }
  if (met.stray_lf >= 0) {
    return with_stray_lf(Reading{fd, path, begin}, static_cast<std::uint64_t>(met.stray_lf), ends);
  }
  if (met.ctrl_z >= 0) {
    ends.ctrl_z = true;
    ends.text_end = static_cast<std::uint64_t>(met.ctrl_z) + 1;
  }
  return Status{};
}

}  // namespace quillbox
