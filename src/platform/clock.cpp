#include "platform/clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#ifndef _WIN32
// Dates after January 2038 need a 64-bit time_t, which 32-bit systems give
// only when asked.
static_assert(sizeof(std::time_t) == 8, "build with _TIME_BITS=64");
#endif

namespace quillbox {

#ifdef _WIN32
namespace {

// QUILLBOX_TEST_DATE=YYYY-MM-DD stands for today's date, for the end-to-end
// cases under wine: nothing there fixes the clock of a 32-bit Windows
// program without hanging it. Anything else in the variable is ignored.
bool test_date(CalendarDate& date) {
  char text[16];
  DWORD n = GetEnvironmentVariableA("QUILLBOX_TEST_DATE", text, sizeof text);
  if (n != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8};
  const int lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  if (parts[0] < 1 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) {
    return false;
  }
  date = CalendarDate{parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace
#endif

CalendarDate clock_today(const Clock& clock) {
  if (clock.fixed) return clock.date;
#ifdef _WIN32
  CalendarDate fixed;
  if (test_date(fixed)) return fixed;
  // The system's own local date; the C runtime's localtime() would read a TZ
  // variable in a form of its own instead.
  SYSTEMTIME local;
  GetLocalTime(&local);
  return CalendarDate{local.wYear, local.wMonth, local.wDay};
#else
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
#endif
}

}  // namespace quillbox
