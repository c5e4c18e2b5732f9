// Today's date from the local calendar.
//
// A Clock either reads the system's local date at each call or, for tests and
// reproducible runs, always gives one fixed date.
#pragma once

namespace quillbox {

struct CalendarDate {
  int year = 1980;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
};

struct Clock {
  bool fixed = false;
  CalendarDate date;  // the date given when `fixed`
};

// Today's date: the fixed date, or the local calendar date at this moment.
// Nothing in the environment changes it: tests fix the date through a
// fixed Clock.
CalendarDate clock_today(const Clock& clock);

}  // namespace quillbox
