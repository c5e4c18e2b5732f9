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

CalendarDate clock_today(const Clock& clock) {
  if (clock.fixed) return clock.date;
#ifdef _WIN32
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
