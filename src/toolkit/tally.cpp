/*
 * Checks a table's coming entry count against the limit: 32767 passes, 32768 ends the run as a
 * data error.
 */
#include "toolkit/tally.h"

#include "toolkit/run_stop.h"

namespace quillbox {

void check_table_room(std::size_t entries_after, const char* what) {
  if (entries_after <= kMaxTallies) return;
  throw RunStop{kExitDataError,
                {std::string("Too many conferences: ") + what + " names more than " +
                 std::to_string(kMaxTallies) + " conferences."}};
}

}  // namespace quillbox
