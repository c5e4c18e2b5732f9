#include "store/date_text.h"

#include <cstdio>

#include "common/text.h"
#include "toolkit/month_name.h"

namespace quillbox {

std::string date_text(const CalendarDate& date) {
  // The system gives the date as MM-DD-YYYY; the text is built from that form.
  char system_form[32];
  std::snprintf(system_form, sizeof system_form, "%02d-%02d-%04d", date.month, date.day, date.year);
  std::string form(system_form);
  auto month = static_cast<std::int16_t>((form[0] - '0') * 10 + (form[1] - '0'));
  int day = (form[3] - '0') * 10 + (form[4] - '0');
  return to_capitals(month_name(month)) + " " + std::to_string(day) + ", " + form.substr(6, 4);
}

std::string date_text_of_today(const Clock& clock) { return date_text(clock_today(clock)); }

}  // namespace quillbox
