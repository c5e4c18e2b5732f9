// The date text: the month's name in capitals, a blank, the day without a
// leading zero, a comma, a blank and the four-digit year ("MARCH 7, 1992").
#pragma once

#include <string>

#include "platform/clock.h"

namespace quillbox {

// The date text of `date`, built from its MM-DD-YYYY form.
std::string date_text(const CalendarDate& date);

// The date text of today, as `clock` gives it.
std::string date_text_of_today(const Clock& clock);

}  // namespace quillbox
