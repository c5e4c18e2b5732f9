// The totals the store holds: read from QUILLBOX.DAT or seeded from CNAMES,
// one tally per triple in file order. Their names need not be unique.
#pragma once

#include <vector>

#include "common/tally.h"

namespace quillbox {

struct StoredTallies {
  std::vector<ConferenceTally> entries;
};

}  // namespace quillbox
