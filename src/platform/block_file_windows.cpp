// Block reads on Windows: a positioned ReadFile on the descriptor's handle,
// so several threads can read one open file at their own offsets.
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>

#include "platform/block_file.h"
#include "platform/windows_errors_windows.h"

namespace quillbox {
namespace {

// ReadFile takes a 32-bit size.
DWORD read_size(std::size_t size) {
  // Capped at 1 GiB, so a larger request comes back short and the rest has to be read from the
  // offset plus the count returned. The cap also keeps that count positive in Windows' 32-bit
  // long.
  return size > 0x40000000UL ? 0x40000000UL : static_cast<DWORD>(size);
}

}  // namespace

std::int64_t block_file_size(int fd) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return -1;
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// A ReadFile at an offset on a file opened for plain reads leaves the
// handle's position after what it read; the position is put back, so that a
// reader going on from it reads on where it was. The reads take turns for
// that, all files alike.
std::mutex& position_turns() {
  static std::mutex turns;
  return turns;
}

long block_file_read(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  std::lock_guard<std::mutex> turn(position_turns());
  LARGE_INTEGER was{};
  const bool kept = SetFilePointerEx(handle, LARGE_INTEGER{}, &was, FILE_CURRENT) != 0;
  struct PutBack {
    HANDLE handle;
    bool kept;
    LARGE_INTEGER was;
    ~PutBack() {
      if (kept) SetFilePointerEx(handle, was, nullptr, FILE_BEGIN);
    }
  } put_back{handle, kept, was};
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFULL);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD got = 0;
  if (!ReadFile(handle, buffer, read_size(size), &got, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = errno_from(error);  // a range another program locked is EBUSY
    return -1;
  }
  return static_cast<long>(got);
}

long block_file_read_next(int fd, void* buffer, std::size_t size) {
  unsigned int ask = size > static_cast<std::size_t>(INT_MAX) ? static_cast<unsigned int>(INT_MAX)
                                                              : static_cast<unsigned int>(size);
  return static_cast<long>(::_read(fd, buffer, ask));
}

unsigned usable_processors() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    unsigned n = 0;
    // Each step clears the lowest set bit, so 1011 goes to 1010, 1000, 0 and n is 3.
    for (DWORD_PTR m = process_mask; m != 0; m &= m - 1) ++n;
    return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown.
  return n == 0 ? 1 : n;
}

}  // namespace quillbox
#endif
