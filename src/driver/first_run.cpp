#include "driver/first_run.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "common/run_stop.h"
#include "platform/file_lookup.h"
#include "store/cnames.h"
#include "store/date_text.h"
#include "store/store_line.h"

namespace quillbox {
namespace {

constexpr int kMagenta = 13;
constexpr int kWhite = 15;

enum class KeyboardRead {
  kLine,    // a line came, perhaps cut by the end of input
  kEnd,     // the end of input before any character
  kFailed,  // the keyboard could not be read; `error` holds errno, 0 if none
};

// The reason a stream's failure gives: the system's, where it carries one.
int failure_error(const std::exception& failure, int error_then) {
  const auto* system = dynamic_cast<const std::system_error*>(&failure);
  if (system != nullptr && system->code().category() == std::system_category()) {
    return system->code().value();
  }
  return error_then;
}

// One line of the keyboard without its line end. Stops reading once `limit`
// characters are held. A stream that cannot be read (standard input a
// directory, or open for writing only) throws from its buffer: that is
// kFailed, never an exception.
KeyboardRead read_keyboard_line(std::istream& keyboard, std::string& line, std::size_t limit,
                                int& error) {
  line.clear();
  error = 0;
  std::streambuf* in = keyboard.rdbuf();
  if (in == nullptr || !keyboard.good()) return KeyboardRead::kEnd;
  bool any = false;
  for (;;) {
    int c;
    try {
      c = in->sbumpc();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& failure) {
      error = failure_error(failure, errno);
      keyboard.setstate(std::ios::failbit);
      return KeyboardRead::kFailed;
    }
    if (c == std::char_traits<char>::eof()) {
      keyboard.setstate(std::ios::eofbit);
      return any ? KeyboardRead::kLine : KeyboardRead::kEnd;
    }
    any = true;
    if (c == '\n') return KeyboardRead::kLine;
    if (line.size() > limit) return KeyboardRead::kLine;  // too long: the caller refuses it
    line.push_back(static_cast<char>(c));
  }
}

void refuse_answer(const std::string& why) {
  throw RunStop{kExitDataError, {"The answer cannot be used: " + why + "."}};
}

}  // namespace

std::string ask(FirstRunIo& io, std::string_view question) {
  Console& c = *io.console;
  console_colour(c, kMagenta);
  console_write(c, question);
  console_colour(c, kWhite);
  console_flush(c);
  std::string answer;
  int error = 0;
  switch (read_keyboard_line(*io.keyboard, answer, kMaxAnswerLength + 1, error)) {
    case KeyboardRead::kLine:
      break;
    case KeyboardRead::kEnd:
      throw RunStop{kExitNoInput, {"End of input: no answer came for the question above."}};
    case KeyboardRead::kFailed:
      throw RunStop{kExitNoInput,
                    {"Cannot read an answer from standard input: " +
                     std::string(error != 0 ? std::strerror(error) : "unknown error") + "."}};
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  // Answers piped from a file that a Windows editor saved as UTF-8 begin
  // with its byte-order mark, which is no part of what was answered.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (answer.starts_with(kByteOrderMark)) answer.erase(0, kByteOrderMark.size());
  if (answer.size() > kMaxAnswerLength) {
    refuse_answer("it is longer than " + std::to_string(kMaxAnswerLength) + " characters");
  }
  // An answer holds no LF: a CR in it can only be one that the store cannot
  // hold.
  if (!storable_name(answer)) {
    refuse_answer("it holds a NUL, Ctrl-Z or CR character, which QUILLBOX.DAT cannot hold");
  }
  if (io.echo_answers) {
    console_echo_line(c, answer);
  } else {
    console_at_line_start(c);
  }
  return answer;
}

std::string cnames_path(const std::string& answer) {
#ifdef _WIN32
  if (answer.empty()) return ".\\CNAMES";
  if (answer.back() == '\\' || answer.back() == '/') return answer + "CNAMES";
  return answer + "\\CNAMES";
#else
  if (answer.empty()) return "./CNAMES";
  if (answer.back() == '/') return answer + "CNAMES";
  return answer + "/CNAMES";
#endif
}

void first_run_setup(FirstRunIo& io, std::string& bbs_name, std::string& start_date,
                     StoredTallies& stored) {
  bbs_name = ask(io, "     What is the name of your BBS? ");
  start_date = date_text_of_today(*io.clock);
  std::string answer = ask(io, "     Enter Drive & Path Only for CNAMES file (Enter)=CurrentDir? ");
  std::string path = cnames_path(answer);
  Status listing;
  auto found = find_file(io.directory, path, listing);
  stop_unless_listed(listing);
  if (!found) {
    throw RunStop{kExitNoInput, {"     File (" + path + ") not found, program aborting!"}, true};
  }
  TextReader reader;
  const Status opened = open_reader(reader, *found, path);
  if (!opened.ok()) throw cannot_use(path, opened);
  read_cnames(reader, path, stored);
}

}  // namespace quillbox
