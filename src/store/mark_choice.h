// Which of a store's marks a callers log goes on from. A log is known by
// what it is, not by the name typed: of the marks it fits, the one counted
// furthest (it holds the others' bytes), and of two as far the one of the
// log's own file. So a log under another spelling, a hard link or a
// wildcard goes on from its mark, a copy or a restore from the original's,
// and after a rotation the new file is counted from its start.
#pragma once

#include <string>

#include "store/log_part.h"
#include "store/mark_file.h"

namespace quillbox {

// The mark of `set` that `log` goes on from, or nullptr when it fits none.
// A mark of the older form (one fingerprint of all its bytes) is taken only
// under the name it was made by, `log_name` (in capitals); a mark of no
// bytes fits any log, so only one of the log's own file counts. `own` tells
// whether a mark of the log's own file (or of the older form under its
// name) was there, fitting or not. Reads the log's samples.
const LogMark* mark_to_go_on_from(const MarkSet& set, const std::string& log_name, OpenLog& log,
                                  bool& own);

}  // namespace quillbox
