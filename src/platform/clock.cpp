#include "platform/clock.h"

#include <ctime>

namespace quillbox {

CalendarDate clock_today(const Clock& clock) {
  if (clock.fixed) return clock.date;
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quillbox
