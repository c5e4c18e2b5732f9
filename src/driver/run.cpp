#include "driver/run.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "common/run_stop.h"
#include "common/text.h"
#include "driver/command_line.h"
#include "driver/first_run.h"
#include "driver/run_files.h"
#include "driver/run_identity.h"
#include "driver/run_marks.h"
#include "driver/run_state.h"
#include "driver/run_words.h"
#include "platform/file_lookup.h"
#include "platform/full_path.h"
#include "platform/os.h"
#include "platform/text_reader.h"
#include "report/report_files.h"
#include "report/report_rows.h"
#include "scan/scan_file.h"
#include "store/date_text.h"
#include "store/store_file.h"
#include "toolkit/toolkit_settings.h"

namespace quillbox {
namespace {

constexpr int kGreen = 10;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

void banner(Console& c) {
  console_colour(c, kGreen);
  console_line(c, "Quillbox v" + std::string(program_version()));
  console_line(c);
  console_colour(c, kYellow);
  console_line(c, "Counts conference joins and messages left in a BBS callers log,");
  console_colour(c, kYellow);
  console_line(c, "keeps the running totals and writes the conference activity report.");
  console_colour(c, kWhite);
  console_line(c);
}

void print_stop(Console& c, const RunStop& stop) {
  if (c.column != 0) console_line(c);
  if (stop.beep) console_beep(c);
  for (const std::string& line : stop.lines) console_line(c, line);
  if (stop.beep) console_beep(c);
}

// The stop for the exception being handled: a RunStop as it is; running out
// of memory or anything else unexpected as an internal error.
RunStop stop_of_current_exception() {
  try {
    throw;
  } catch (const RunStop& stop) {
    return stop;
  } catch (const std::bad_alloc&) {
    return RunStop{kExitInternal, {"Out of memory."}};
  } catch (const std::exception& failure) {
    return RunStop{kExitInternal, {"Internal error: " + std::string(failure.what()) + "."}};
  } catch (...) {
    return RunStop{kExitInternal, {"Internal error of an unknown kind."}};
  }
}

void check_arguments(RunState& run, const CommandLine& command_line) {
  if (run.log_name.empty()) {
    throw RunStop{kExitUsage,
                  {"You must specify the name of the callers log on the command line!",
                   "For example: QUILLBOX CALLER1"},
                  true};
  }
  Status listing;
  std::optional<std::string> found = find_file(run.env->directory, run.log_name, listing);
  stop_unless_listed(listing);
  if (found) {
    run.log_path = std::move(*found);
    return;
  }
  std::vector<std::string> misused = misused_option_lines(command_line);
  if (!misused.empty()) throw RunStop{kExitUsage, std::move(misused), true};
  throw RunStop{
      kExitNoInput,
      {"File (" + run.log_name + ") not found!", looked_in_line(run.env->directory, run.log_name)},
      true};
}

// After "creating new one": where the new QUILLBOX.DAT goes, and, when the
// log's own directory holds one, that the program keeps its files in the
// directory it is run in.
void say_where_the_store_goes(RunState& run) {
  Console& c = run.console;
  const std::string here = full_directory_path(run.env->directory);
  console_line(c, "     It will be created in the directory (" + here + ").");
  const std::string log_directory = directory_of(run.log_path);
  const std::string there = full_directory_path(log_directory);
  if (there == here) return;
  Status listing;
  if (!find_file(log_directory, kStoreFileName, listing)) return;
  console_line(c,
               "     The log's directory (" + there + ") holds a QUILLBOX.DAT: QUILLBOX keeps its");
  console_line(c, "     files in the current directory, so run it from the BBS directory.");
}

void step1_scan(RunState& run) {
  console_write(run.console, "  1. Scanning (" + run.log_name + ") for conference activity.");
  scan_whole_log(run, run.log_path);  // found by check_arguments(), just before
}

void step2_read(RunState& run) {
  Console& c = run.console;
  if (!run.new_only) lock_run_files(run);  // --new-only took it before counting
  if (open_found_store(run)) {
    console_line(c);
    console_write(c, "  2. Reading (QUILLBOX.DAT) for stored information.");
    read_store(run.store_reader, run.bbs_name, run.start_date, run.stored_tallies);
    console_line(c);
  } else {
    console_beep(c);
    console_line(c);
    console_line(c, "  2. File (QUILLBOX.DAT) not found, creating new one!");
    console_beep(c);
    say_where_the_store_goes(run);
    FirstRunIo io;
    io.console = &c;
    io.keyboard = run.env->keyboard;
    io.echo_answers = run.env->echo_answers;
    io.clock = &run.env->clock;
    io.directory = run.env->directory;
    first_run_setup(io, run.bbs_name, run.start_date, run.stored_tallies);
  }
}

void step3_write(RunState& run) {
  console_write(run.console, "  3. Writing Updated Information to (QUILLBOX.DAT).");
  std::string content =
      store_content(run.bbs_name, run.start_date, run.log_tallies, run.stored_tallies);
  write_run_file(run, kStoreFileName, content);
  write_marks(run, content);
  close_reader(run.store_reader);
  run.store_bytes.reset();
  run.new_store = std::move(content);
  run.new_store_triples = run.log_tallies.entries.size() + run.stored_tallies.entries.size();
  console_line(run.console);
}

// Writes one report file of the sorted rows a part at a time, so that
// neither file is ever held whole; returns it complete, not yet kept.
PendingFile write_report_file(const RunState& run, const std::string& name, ReportForm form,
                              const ReportRowTable& table, std::string_view today_text) {
  RunFileWriter file;
  begin_run_file(run, file, name);
  append_heading(file.pending, form, run.bbs_name, run.start_date, today_text);
  std::size_t place = 1;
  for (;;) {
    place = append_row_lines(file.pending, form, table, place, kTempWriteChunk);
    write_run_file_part(file);
    if (place > table.row_count) break;
  }
  append_closing_line(file.pending, form);
  return end_run_file(file);
}

// Writes QUILLBOX.TXT, then QUILLBOX.ANS. The two are alike in size and
// each ends waiting for the disk, so, unless faults are injected (their
// call counts follow the order of the calls), QUILLBOX.ANS is written on a
// thread of its own meanwhile. Either way the outcome is that of one file
// after the other: QUILLBOX.TXT's failure is the one reported, and a file
// written whole is kept among the run's files, which are removed at the
// run's end unless committed.
void write_report_files(RunState& run, const ReportRowTable& table, std::string_view today_text) {
  PendingFile ans;
  std::exception_ptr ans_failure;
  std::thread other;
  if (run.env->faults == nullptr) {
    try {
      other = std::thread([&] {
        try {
          ans = write_report_file(run, "QUILLBOX.ANS", ReportForm::kAns, table, today_text);
        } catch (...) {
          ans_failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: one after the other.
    }
  }
  if (!other.joinable()) {
    keep_run_file(run, write_report_file(run, "QUILLBOX.TXT", ReportForm::kTxt, table, today_text));
    keep_run_file(run, write_report_file(run, "QUILLBOX.ANS", ReportForm::kAns, table, today_text));
    return;
  }
  PendingFile txt;
  std::exception_ptr txt_failure;
  try {
    txt = write_report_file(run, "QUILLBOX.TXT", ReportForm::kTxt, table, today_text);
  } catch (...) {
    txt_failure = std::current_exception();
  }
  other.join();
  if (!txt_failure) keep_run_file(run, txt);
  if (!ans_failure) keep_run_file(run, ans);
  if (txt_failure) std::rethrow_exception(txt_failure);
  if (ans_failure) std::rethrow_exception(ans_failure);
}

void step4_report(RunState& run) {
  Console& c = run.console;
  console_write(c, "  4. Writing output file (QUILLBOX.TXT) & (QUILLBOX.ANS).");
  // The tallies have done their work in step 3; the report is built from the
  // new store alone, so their memory goes before the report's is taken.
  run.log_tallies = LogTallies{};
  run.stored_tallies = StoredTallies{};
  os_release_free_memory();
  // The report shows exactly the totals of the new store, from the bytes
  // step 3 wrote: its temporary file is never opened again by its name,
  // which by now may name anything.
  ReportRowTable table;
  read_new_store_rows(run, table);
  run.new_store = std::string{};
  const std::string today_text = date_text_of_today(run.env->clock);
  const std::int16_t sort_result = sort_report_rows(table, run.toolkit);
  if (sort_result != 0) {
    // Not a reason to stop: the report is written with the rows as they are.
    console_line(c, kSortFailureMessage);
    console_beep(c);
    console_beep(c);
  }
  write_report_files(run, table, today_text);
  table = ReportRowTable{};
  // Every new file is complete: put them in place, the store last. Until
  // here QUILLBOX.DAT is as it was when the run began.
  commit_run_files(run);
  console_line(c);
}

void program_completed(RunState& run) {
  console_line(run.console);
  console_colour(run.console, kGreen);
  console_line(run.console, "Program Completed!");
}

void step5_advice(RunState& run) {
  Console& c = run.console;
  console_line(c, "  5. You should now delete (" + name_on_disk(run.env->directory, run.log_path) +
                      ") to prevent this information");
  console_line(c, "     from being re-calculated next time you run QUILLBOX!");
  program_completed(run);
}

}  // namespace

namespace {

// Every step of the run; returns its exit status, having printed why when
// it stopped.
int run_steps(RunState& run, const std::vector<std::string>& arguments) {
  // The toolkit is made ready before any output; if it cannot be, the run
  // ends with the message on standard error, before the banner.
  CommandLine command_line;
  try {
    command_line = read_command_line(arguments);
    if (command_line.request != Request::kRun) {
      // Plain text alone: no banner, colours or beeps.
      console_write(run.console,
                    command_line.request == Request::kHelp ? help_text() : version_line());
      return kExitOk;
    }
    run.log_name = command_line.log_name;
    run.new_only = command_line.new_only;
    run.store_as_is = command_line.store_as_is;
    toolkit_init(run.toolkit);
  } catch (...) {
    RunStop stop = stop_of_current_exception();
    for (const std::string& line : stop.lines) std::cerr << line << '\n';
    std::cerr.flush();
    return stop.status;
  }
  // From step 1 on, a stop ends by saying what became of the totals.
  bool counting = false;
  try {
    banner(run.console);
    take_run_identity(run);
    check_arguments(run, command_line);
    counting = true;
    if (run.new_only) {
      count_new_part(run);
    } else {
      step1_scan(run);
    }
    step2_read(run);
    if (!run.new_only) keep_marks_after_whole_count(run);
    step3_write(run);
    step4_report(run);
    if (run.new_only) {
      new_only_advice(run);
      program_completed(run);
    } else {
      step5_advice(run);
    }
  } catch (...) {
    RunStop stop = stop_of_current_exception();
    if (counting) stop.lines.emplace_back(files_outcome(run));
    print_stop(run.console, stop);
    return stop.status;
  }
  return kExitOk;
}

}  // namespace

int run_quillbox(const std::vector<std::string>& arguments, RunEnv& env) {
  RunState run;
  run.env = &env;
  run.console = make_console(*env.console, env.colour);
  run.console.attributes = env.console_attributes;
  run.console.bell = env.bell;
  int status = kExitInternal;
  try {
    status = run_steps(run, arguments);
  } catch (...) {
    // Even the stop's message could not be made (no memory left for it).
  }
  release_run_files(run);
  console_finish(run.console);
  if (run.console.failed) {
    // Not a reason to change the status: the files are as it says.
    std::cerr << "QUILLBOX: the console could not be written";
    if (run.console.error != 0) std::cerr << ": " << std::strerror(run.console.error);
    std::cerr << "; the run went on.\n";
    std::cerr.flush();
  }
  return status;
}

}  // namespace quillbox
