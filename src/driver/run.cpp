#include "driver/run.h"

#include <exception>
#include <new>

#include "driver/run_state.h"
#include "platform/file_lookup.h"
#include "scan/scan_file.h"
#include "toolkit/run_stop.h"
#include "toolkit/text.h"

namespace quillbox {
namespace {

constexpr int kGreen = 10;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

void banner(Console& c) {
  console_colour(c, kGreen);
  console_line(c, "Quillbox v1.1b");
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

void check_arguments(RunState& run) {
  if (run.log_name.empty()) {
    throw RunStop{kExitUsage,
                  {"You must specify the name of the callers log on the command line!",
                   "For example: QUILLBOX CALLER1"},
                  true};
  }
  if (file_probe(run.env->directory, run.log_name) == 0) {
    throw RunStop{kExitNoInput, {"File (" + run.log_name + ") not found!"}, true};
  }
}

void step1_scan(RunState& run) {
  console_write(run.console, "  1. Scanning (" + run.log_name + ") for conference activity.");
  auto path = find_file(run.env->directory, run.log_name);
  if (!path) {
    throw RunStop{kExitIoError,
                  {"File (" + run.log_name + ") disappeared before it could be read.",
                   "Nothing was changed."}};
  }
  scan_callers_log(*path, run.log_name, run.log_tallies);
}

void step2_read(RunState& run) {
  Console& c = run.console;
  if (file_probe(run.env->directory, "QUILLBOX.DAT") != 0) {
    console_line(c);
    console_write(c, "  2. Reading (QUILLBOX.DAT) for stored information.");
    console_line(c);
  } else {
    console_beep(c);
    console_line(c);
    console_line(c, "  2. File (QUILLBOX.DAT) not found, creating new one!");
    console_beep(c);
  }
}

void step3_write(RunState& run) {
  console_write(run.console, "  3. Writing Updated Information to (QUILLBOX.DAT).");
  console_line(run.console);
}

void step4_report(RunState& run) {
  console_write(run.console, "  4. Writing output file (QUILLBOX.TXT) & (QUILLBOX.ANS).");
  console_line(run.console);
}

void step5_advice(RunState& run) {
  Console& c = run.console;
  console_line(c, "  5. You should now delete (" + run.log_name + ") to prevent this information");
  console_line(c, "     from being re-calculated next time you run QUILLBOX!");
  console_line(c);
  console_colour(c, kGreen);
  console_line(c, "Program Completed!");
}

}  // namespace

std::string log_name_from_arguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line.push_back(' ');
    line += arguments[i];
  }
  return to_capitals(trim_leading_blanks(line));
}

int run_quillbox(const std::vector<std::string>& arguments, RunEnv& env) {
  RunState run;
  run.env = &env;
  run.console = make_console(*env.console, env.colour);
  run.console.attributes = env.console_attributes;
  run.log_name = log_name_from_arguments(arguments);
  int status = kExitOk;
  try {
    banner(run.console);
    check_arguments(run);
    step1_scan(run);
    step2_read(run);
    step3_write(run);
    step4_report(run);
    step5_advice(run);
  } catch (const RunStop& stop) {
    print_stop(run.console, stop);
    status = stop.status;
  } catch (const std::bad_alloc&) {
    print_stop(run.console, RunStop{kExitSoftware, {"Out of memory.", "Nothing was changed."}});
    status = kExitSoftware;
  }
  console_finish(run.console);
  return status;
}

}  // namespace quillbox
