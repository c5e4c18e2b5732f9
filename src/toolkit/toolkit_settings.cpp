/*
 * Fills the settings block with defaults, then checks that a reserve of the size reserve_bytes()
 * gives can be obtained, keeping none of it.
 */
#include "toolkit/toolkit_settings.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/run_stop.h"
#include "common/text.h"

namespace quillbox {
namespace {

constexpr std::int32_t kReserveSize = 17000;
constexpr std::int64_t kReserveUnit = 32;
constexpr std::int64_t kReserveFloor = 8192;

}  // namespace

std::int64_t reserve_bytes(std::int32_t reserve_size) {
  // Widened to 64 bits first, so a size near the 32-bit limit cannot overflow; 17000 + 31 = 17031,
  // / 32 = 532, * 32 = 17024.
  const std::int64_t rounded =
      (std::int64_t{reserve_size} + kReserveUnit - 1) / kReserveUnit * kReserveUnit;
  return std::max(rounded, kReserveFloor);
}

void toolkit_init(ToolkitSettings& settings) {
  // Fields not set below go back to 0, even in a block used before.
  settings = ToolkitSettings{};
  settings.text_colour = 7;
  settings.back_colour = 0;
  settings.screen_columns = 80;
  settings.screen_rows = 25;
  settings.first_row = 1;
  settings.key_column = 1;
  settings.compare_kind = 2;
  settings.reserve_size = kReserveSize;

  const std::int64_t bytes = reserve_bytes(settings.reserve_size);
  // With nothrow a failure gives null instead of std::bad_alloc, so it can leave as a RunStop.
  void* reserve = ::operator new(static_cast<std::size_t>(bytes), std::nothrow);
  if (reserve == nullptr) {
    throw RunStop{kExitToolkit,
                  {"The toolkit could not be made ready: its memory reserve of " + decimal(bytes) +
                   " bytes could not be set aside."}};
  }
  // Touch both ends through volatile so that the request cannot be optimised
  // away, then hand the reserve back.
  auto* first_byte = static_cast<volatile unsigned char*>(reserve);
  first_byte[0] = 0;
  first_byte[bytes - 1] = 0;
  ::operator delete(reserve);
}

}  // namespace quillbox
