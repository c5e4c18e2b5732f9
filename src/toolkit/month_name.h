// The month-name lookup: "January" to "December" for 1 to 12, exactly so
// (capital initial, small letters after it); the empty text for any other
// number. A caller that wants capitals converts the result itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillbox {

std::string_view month_name(std::int16_t month);

}  // namespace quillbox
