// One conference as the store file holds it, read back for the report: the
// name line exactly as written, and the join and message count lines with
// the blanks at their start and end removed. The counts stay text.
#pragma once

#include <string>

namespace quillbox {

struct StoreTriple {
  std::string name;
  std::string joins;
  std::string messages;
};

}  // namespace quillbox
