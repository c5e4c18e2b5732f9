/*
 * Holds the limits on counts and on table size.
 */
#include "common/tally.h"

#include <limits>

#include "common/run_stop.h"

namespace quillbox {

std::int32_t saturating_add(std::int32_t a, std::int64_t b) {
  // Summed in 64 bits: 2147483647 + 1 gives 2147483648, which is then cut back to 2147483647.
  std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

// Takes the size after the addition: 32767 passes, 32768 throws.
void check_table_room(std::size_t entries_after, const char* what) {
  if (entries_after <= kMaxTallies) return;
  throw RunStop{kExitDataError,
                {std::string("Too many conferences: ") + what + " names more than " +
                 std::to_string(kMaxTallies) + " conferences."}};
}

}  // namespace quillbox
