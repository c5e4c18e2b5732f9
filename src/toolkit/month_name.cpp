/*
 * Looks a month number up in a fixed table, checking the range first because month - 1 could
 * otherwise index outside it.
 */
#include "toolkit/month_name.h"

#include <array>

namespace quillbox {

std::string_view month_name(std::int16_t month) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  if (month < 1 || month > 12) return {};
  return kMonths[static_cast<std::size_t>(month - 1)];
}

}  // namespace quillbox
