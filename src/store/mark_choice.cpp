#include "store/mark_choice.h"

namespace quillbox {

const LogMark* mark_to_go_on_from(const MarkSet& set, const std::string& log_name, OpenLog& log,
                                  bool& own) {
  const LogMark* best = nullptr;
  own = false;
  for (const NamedMark& named : set.logs) {
    const LogMark& mark = named.mark;
    const bool older_form = mark.whole.has_value();
    if (older_form && named.log_name != log_name) continue;
    if (older_form || mark.file == log.identity) own = true;
    // A mark of no bytes fits any log: only the log's own file's counts.
    if (mark.bytes == 0 && mark.file != log.identity) continue;
    if (!log_fits_mark(log, mark)) continue;
    if (best == nullptr || mark.bytes > best->bytes ||
        (mark.bytes == best->bytes && mark.file == log.identity)) {
      best = &mark;
    }
  }
  return best;
}

}  // namespace quillbox
