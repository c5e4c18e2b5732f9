// Reading back, triple by triple, the bytes of a store this run has just
// written, for the report.
//
// A store as this run writes it is plain: CR LF lines, no NUL, CR, LF or
// Ctrl-Z inside a line, none of kMaxLineLength characters or more, two
// header lines and then whole triples. For such bytes the text-line rules
// give exactly those lines, so the triples are taken straight from the
// bytes, as views into them. Anything else is read through the text
// reader, by the same rules as any store, and may stop as
// read_store_triple_lines() does. The bytes are the ones the run wrote,
// held in memory: the file is not read again by its name.
//
// The caller keeps `bytes` alive and unchanged while it reads; a triple's
// views stay valid until the next call.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_reader.h"
#include "store/store_triple.h"

namespace quillbox {

struct StoreTripleView {
  std::string_view name;
  std::string_view joins;  // the count lines as written, blanks and all
  std::string_view messages;
};

struct StoreReadBack {
  std::string_view bytes;
  bool plain = false;
  std::size_t at = 0;  // plain: where the next triple starts
  TextReader reader;   // otherwise: the reader, past the header
  StoreTriple lines;   // ... and the triple it read last
};

// Starts reading `bytes`, its two header lines skipped.
void open_store_read_back(StoreReadBack& back, std::string_view bytes);

// The next triple; false at the end of the store.
bool next_store_triple(StoreReadBack& back, StoreTripleView& triple);

}  // namespace quillbox
