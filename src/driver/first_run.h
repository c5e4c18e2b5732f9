// The first run's questions: with no QUILLBOX.DAT yet, the operator is asked
// for the BBS name and for the directory of the BBS's CNAMES file, today's
// date text becomes the start date, and every named conference of CNAMES is
// seeded into the stored tallies at zero (store/cnames.h reads the file).
//
// The keyboard is a stream read one line per answer; a CR at the end of an
// answer is dropped. When the console does not show what is typed (the
// keyboard is not a terminal, or standard output is not that terminal) the
// answer is echoed with a line end, so the transcript reads as it would on
// screen. Every end of the dialogue short of success throws RunStop before
// any file is written: end of input or a keyboard that cannot be read at all
// (66), an answer that cannot be stored (65), CNAMES missing (66, its
// not-found line between beeps), CNAMES malformed (65) or unreadable (74).
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text_reader.h"
#include "store/stored_tallies.h"

namespace quillbox {

// The longest answer accepted at a prompt: one store line.
constexpr std::size_t kMaxAnswerLength = kMaxLineLength;

struct FirstRunIo {
  Console* console = nullptr;
  std::istream* keyboard = nullptr;
  bool echo_answers = false;  // the console does not show what is typed
  const Clock* clock = nullptr;
  std::string directory;  // relative CNAMES paths are taken from here
};

// Prints `question` in colour 13, sets colour 15, reads one answer.
std::string ask(FirstRunIo& io, std::string_view question);

// The CNAMES path for the answer to the directory question: "CNAMES" behind
// the answer, with a separator between them unless the answer ends in one;
// the current directory for an empty answer.
std::string cnames_path(const std::string& answer);

// The whole dialogue: asks both questions, builds the start date and seeds
// `stored` from CNAMES. Leaves the console at the start of a line in colour 15.
void first_run_setup(FirstRunIo& io, std::string& bbs_name, std::string& start_date,
                     StoredTallies& stored);

}  // namespace quillbox
