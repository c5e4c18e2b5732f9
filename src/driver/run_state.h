// What one run holds from start to end. The driver owns it and hands its
// parts to each step in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/tallies.h"
#include "driver/run.h"
#include "platform/console.h"
#include "platform/file_writer.h"
#include "platform/store_lock.h"
#include "platform/text_reader.h"
#include "store/mark_file.h"
#include "store/stored_tallies.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {

// The marks this run keeps (driver/run_marks.h).
struct RunMarks {
  bool kept = false;             // this run writes a mark file
  MarkSet older;                 // the marks that belong to the store found
  MarkSet newest;                // the marks of the new store
  std::optional<LogMark> whole;  // without --new-only: the mark of the log counted whole
};

struct RunState {
  RunEnv* env = nullptr;
  Console console;
  std::string log_name;
  std::string log_path;      // the file the log name found before step 1
  bool new_only = false;     // count only what is new in the log
  bool store_as_is = false;  // the marks belong to QUILLBOX.DAT as it is
  RunMarks marks;
  bool store_looked_for = false;           // QUILLBOX.DAT was looked for
  bool store_there = false;                // and found, and opened as store_reader
  TextReader store_reader;                 // QUILLBOX.DAT, opened once, closed after step 3
  std::optional<std::string> store_bytes;  // its bytes, once the marks needed them
  LogTallies log_tallies;
  StoredTallies stored_tallies;
  std::string bbs_name;
  std::string start_date;
  ToolkitSettings toolkit;                 // the toolkit settings block
  StoreLock store_lock;                    // held from step 2 to the end of the run
  std::string store_directory;             // the directory locked: the store's own file's,
                                           // the BBS directory unless QUILLBOX.DAT links
                                           // elsewhere; QUILLBOX.MRK lies there
  std::vector<PendingFile> pending_files;  // new contents, complete, not yet in place
  bool store_replaced = false;             // the new QUILLBOX.DAT is in place
  std::string new_store;                   // the new QUILLBOX.DAT's bytes as written, for step 4
  std::size_t new_store_triples = 0;       // at most how many triples it holds
};

}  // namespace quillbox
