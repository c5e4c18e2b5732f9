// What one run holds from start to end. The driver owns it and hands its
// parts to each step in turn.
#pragma once

#include <string>

#include "driver/run.h"
#include "platform/console.h"
#include "scan/tallies.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {

struct RunState {
  RunEnv* env = nullptr;
  Console console;
  std::string log_name;
  LogTallies log_tallies;
  StoredTallies stored_tallies;
  std::string bbs_name;
  std::string start_date;
  ToolkitSettings toolkit;  // the toolkit settings block
};

}  // namespace quillbox
