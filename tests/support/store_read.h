// Test support: a store's triples read back whole, as the report takes
// them (store/store_triple.h): the name unchanged, the two count lines with
// blanks removed at both ends.
#pragma once

#include <vector>

#include "platform/text_reader.h"
#include "store/store_triple.h"

namespace quillbox::testing {

// Reads the next triple so; false at the end of the file. Stops as
// read_store_triple_lines() does.
bool read_store_triple(TextReader& reader, StoreTriple& triple);

// The header skipped and every triple read, in file order.
void read_store_back(TextReader& reader, std::vector<StoreTriple>& triples);

}  // namespace quillbox::testing
