// Windows only: while a QuietErrors lives, the calling thread gets no
// critical-error prompt. A drive that is not ready, a disk error and the like
// make the Win32 call fail with an error code instead of asking the operator
// to abort, retry or cancel. The previous mode is put back when it goes.
#pragma once
#ifdef _WIN32
#include <windows.h>

namespace quillbox {

struct QuietErrors {
  DWORD previous = 0;
  bool changed = false;
  QuietErrors() {
    changed = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
  }
  ~QuietErrors() {
    if (changed) SetThreadErrorMode(previous, nullptr);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

}  // namespace quillbox
#endif
