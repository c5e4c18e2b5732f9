/*
 * Tests a line's length first, then its bytes one by one, for whatever would stop it reading back
 * whole.
 */
#include "store/store_line.h"

#include "platform/text_reader.h"

namespace quillbox {

bool storable_name(std::string_view text) {
  // After a final LF, the CR of the line's own ending would be read as text.
  if (!text.empty() && text.back() == '\n') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0' || c == 26) return false;
    if (c == '\r' && (i == 0 || text[i - 1] != '\n')) return false;
  }
  return true;
}

bool fits_store_line(std::string_view line) {
  return line.size() <= kMaxLineLength && storable_name(line);
}

}  // namespace quillbox
