#include "scan/tallies.h"

#include <limits>

#include "toolkit/run_stop.h"

namespace quillbox {

std::int32_t saturating_add(std::int32_t a, std::int64_t b) {
  std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

void check_table_room(std::size_t entries_after, const char* what) {
  if (entries_after <= kMaxTallies) return;
  throw RunStop{kExitDataError,
                {std::string("Too many conferences: ") + what + " names more than " +
                     std::to_string(kMaxTallies) + " conferences.",
                 "Nothing was changed."}};
}

void tally(LogTallies& tallies, std::string_view name, TallyKind kind) {
  if (name.empty()) return;
  auto found = tallies.index.find(std::string(name));
  if (found != tallies.index.end()) {
    ConferenceTally& entry = tallies.entries[found->second];
    if (kind == TallyKind::kJoin) {
      entry.joins = saturating_add(entry.joins, 1);
    } else {
      entry.messages = saturating_add(entry.messages, 1);
    }
    return;
  }
  check_table_room(tallies.entries.size() + 1, "the callers log");
  ConferenceTally entry;
  entry.name = std::string(name);
  entry.joins = kind == TallyKind::kJoin ? 1 : 0;
  entry.messages = kind == TallyKind::kMessage ? 1 : 0;
  tallies.index.emplace(entry.name, tallies.entries.size());
  tallies.entries.push_back(std::move(entry));
}

}  // namespace quillbox
