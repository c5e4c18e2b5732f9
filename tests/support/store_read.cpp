/*
 * Skips a store's header, then fills and trims one reused triple per turn and appends a copy, so
 * triples already in the caller's vector stay.
 */
#include "support/store_read.h"

#include "common/text.h"
#include "store/store_file.h"

namespace quillbox::testing {

bool read_store_triple(TextReader& reader, StoreTriple& triple) {
  if (!read_store_triple_lines(reader, triple)) return false;
  trim_blanks_in_place(triple.joins);
  trim_blanks_in_place(triple.messages);
  return true;
}

void read_store_back(TextReader& reader, std::vector<StoreTriple>& triples) {
  skip_store_header(reader);
  StoreTriple triple;
  while (read_store_triple(reader, triple)) triples.push_back(triple);
}

}  // namespace quillbox::testing
