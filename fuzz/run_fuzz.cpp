// A whole run, in-process, in a BBS directory of its own, with a fuzzed
// callers log, QUILLBOX.DAT, CNAMES and keyboard answers.
//
// The input: one byte of flags, then the log, the store, CNAMES and the
// answers, separated by 0xFF bytes. Flags: 1 a store is there, 2 CNAMES is
// there, 4 old report files are there, 8 the log is named in small letters,
// 16 the file writer meets a fault, chosen by the byte after the flags.
//
// Properties: the run ends with a documented exit status and a message; no
// temporary file stays; a run that fails leaves every file as it was (under
// a fault: the store as it was unless the message says otherwise, and the
// same run again, without the fault, ends as if the failed one had never
// been); a run that completes has written exactly the store its parts compute
// from the old store (or CNAMES and the first answer) and the log, and the
// reports of that store, and a second run with an empty log writes the same
// store again.
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/run_stop.h"
#include "driver/run.h"
#include "fuzz_check.h"
#include "platform/fault_plan.h"
#include "platform/file_writer.h"
#include "platform/text_reader.h"
#include "scan/scanner.h"
#include "store/cnames.h"
#include "store/store_file.h"
#include "support/report_build.h"
#include "support/store_read.h"
#include "toolkit/toolkit_settings.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// One scratch directory per process, on a RAM disk where there is one so
// that the run's flushes cost nothing; removed when the process ends.
struct ScratchDirectory {
  fs::path path;
  ScratchDirectory() {
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quillbox-fuzz-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      pattern = (fs::temp_directory_path() / "quillbox-fuzz-run-XXXXXX").string();
      FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    }
    path = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& scratch() {
  static const ScratchDirectory directory;
  return directory.path;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

Files snapshot(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

bool documented(int status) {
  using namespace quillbox;
  return status == kExitOk || status == kExitDataError || status == kExitNoInput ||
         status == kExitCantCreate || status == kExitIoError;
}

struct Outcome {
  int status;
  std::string console;
};

Outcome run(const fs::path& dir, const std::string& log_name, const std::string& keyboard,
            quillbox::FaultPlan* faults) {
  std::ostringstream console;
  std::istringstream typed(keyboard);
  quillbox::RunEnv env;
  env.console = &console;
  env.keyboard = &typed;
  env.bell = true;
  env.echo_answers = true;
  env.clock.fixed = true;
  env.clock.date = {1992, 3, 14};
  env.directory = dir.string();
  env.lock_wait_ms = 10;
  env.faults = faults;
  int status = quillbox::run_quillbox({log_name}, env);
  return {status, console.str()};
}

void check_no_temp_files(const Files& files) {
  for (const auto& [name, bytes] : files) FUZZ_CHECK(!quillbox::is_temp_file_name(name));
}

// The first answer as the prompt takes it: one line, a CR at its end dropped.
std::string first_answer(const std::string& keyboard) {
  std::string line = keyboard.substr(0, keyboard.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The store that the parts compute for this run.
std::string expected_store(const Files& before, const std::string& keyboard) {
  std::string bbs_name;
  std::string start_date;
  quillbox::StoredTallies stored;
  quillbox::TextReader reader;
  auto store = before.find("QUILLBOX.DAT");
  if (store != before.end()) {
    quillbox::open_reader_memory(reader, store->second, "QUILLBOX.DAT");
    quillbox::read_store(reader, bbs_name, start_date, stored);
  } else {
    bbs_name = first_answer(keyboard);
    start_date = "MARCH 14, 1992";
    quillbox::open_reader_memory(reader, before.at("CNAMES"), "CNAMES");
    quillbox::read_cnames(reader, "CNAMES", stored);
  }
  quillbox::LogTallies log;
  quillbox::open_reader_memory(reader, before.at("LOG"), "LOG");
  quillbox::scan_reader(reader, log);
  return quillbox::store_content(bbs_name, start_date, log, stored);
}

bool is_run_file(const std::string& name) {
  return name == "QUILLBOX.DAT" || name == "QUILLBOX.TXT" || name == "QUILLBOX.ANS";
}

// A fault for the file writer, chosen by one byte: which kind of call, and
// which of them (most runs make fewer than 12 of each).
quillbox::FaultPlan fault_of(std::uint8_t choice) {
  quillbox::FaultPlan plan;
  const int n = 1 + (choice / 5) % 12;
  switch (choice % 5) {
    case 0:
      plan.fail_create = n;
      break;
    case 1:
      plan.fail_write = n;
      break;
    case 2:
      plan.short_write = n;
      break;
    case 3:
      plan.fail_fsync = n;
      break;
    default:
      plan.fail_rename = n;
      break;
  }
  plan.error = choice % 2 ? ENOSPC : EIO;
  return plan;
}

// A run that completed: only the run's own files changed, the store is what
// its parts compute, the reports are those of the new store, and a second
// run that counts nothing writes the same store again.
void check_completed(const fs::path& dir, const Files& before, const Outcome& outcome,
                     const std::string& keyboard) {
  const Files after = snapshot(dir);
  for (const auto& [name, bytes] : before) {
    if (!is_run_file(name)) FUZZ_CHECK(after.count(name) == 1 && after.at(name) == bytes);
  }
  FUZZ_CHECK(after.count("QUILLBOX.DAT") == 1);
  const std::string& store = after.at("QUILLBOX.DAT");
  FUZZ_CHECK(store == expected_store(before, keyboard));

  // The reports are those of the new store, sorted or, when the sort failed
  // (a name shorter than the key), with the failure on the console.
  std::vector<quillbox::StoreTriple> triples;
  quillbox::TextReader reader;
  quillbox::open_reader_memory(reader, store, "QUILLBOX.DAT");
  std::string bbs_name;
  std::string start_date;
  FUZZ_CHECK(quillbox::read_line(reader, bbs_name) && quillbox::read_line(reader, start_date));
  quillbox::StoreTriple triple;
  while (quillbox::testing::read_store_triple(reader, triple)) triples.push_back(triple);
  quillbox::ToolkitSettings settings;
  quillbox::toolkit_init(settings);
  quillbox::testing::ReportOutcome report =
      quillbox::testing::build_report(bbs_name, start_date, "MARCH 14, 1992", triples, settings);
  FUZZ_CHECK(after.count("QUILLBOX.TXT") == 1 && after.at("QUILLBOX.TXT") == report.files.txt);
  FUZZ_CHECK(after.count("QUILLBOX.ANS") == 1 && after.at("QUILLBOX.ANS") == report.files.ans);
  FUZZ_CHECK((outcome.console.find(std::string(quillbox::kSortFailureMessage) + "\n\a\a") !=
              std::string::npos) == (report.sort_result != 0));

  write_file(dir / "EMPTY", "");
  Outcome second = run(dir, "EMPTY", "", nullptr);
  FUZZ_CHECK(second.status == 0);
  const Files again = snapshot(dir);
  check_no_temp_files(again);
  FUZZ_CHECK(again.at("QUILLBOX.DAT") == store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const bool faulty = (flags & 16) != 0 && size >= 2;
  const std::size_t skip = faulty ? 2 : 1;
  std::vector<std::string> parts = quillbox::fuzz::split_input(
      std::string(reinterpret_cast<const char*>(data) + skip, size - skip), '\xff', 4);
  std::string keyboard = parts[3];
  for (char& c : keyboard) {
    if (c == '/') c = '_';  // the CNAMES directory stays inside the scratch directory
  }

  // The BBS directory is a level below the scratch directory, so that an
  // answer of ".." finds no CNAMES either.
  const fs::path dir = scratch() / "BBS";
  std::error_code ec;
  fs::remove_all(dir, ec);
  FUZZ_CHECK(fs::create_directory(dir, ec));
  write_file(dir / "LOG", parts[0]);
  if (flags & 1) write_file(dir / "QUILLBOX.DAT", parts[1]);
  if (flags & 2) write_file(dir / "CNAMES", parts[2]);
  if (flags & 4) {
    write_file(dir / "QUILLBOX.TXT", "old report\r\n");
    write_file(dir / "QUILLBOX.ANS", "old report\r\n");
  }
  const Files before = snapshot(dir);
  const std::string log_name = (flags & 8) ? "log" : "LOG";

  quillbox::FaultPlan plan = fault_of(faulty ? data[1] : 0);
  const Outcome first = run(dir, log_name, keyboard, faulty ? &plan : nullptr);
  const Files after = snapshot(dir);
  FUZZ_CHECK(documented(first.status));
  check_no_temp_files(after);
  FUZZ_CHECK(first.console.ends_with("Program Completed!\n") == (first.status == 0));
  if (first.status == 0) {
    check_completed(dir, before, first, keyboard);
    return 0;
  }

  // A failed run says why and changes nothing; with a fault in the file
  // writer, a report may already be new, and the store is new only when the
  // message says so.
  FUZZ_CHECK(first.console.size() > 1);
  FUZZ_CHECK(first.console.back() == '\n' || first.console.back() == '\a');
  // Once the log is being read, a stop's last line says what became of the store.
  if (first.console.find("  1. Scanning") != std::string::npos) {
    std::string said = first.console;
    if (said.back() == '\a') said.pop_back();
    FUZZ_CHECK(said.ends_with(std::string(quillbox::kStoreNotChanged) + "\n") ||
               said.ends_with(std::string(quillbox::kStoreChanged) + "\n"));
  }
  if (!faulty) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  const bool changed =
      first.console.find("\nQUILLBOX.DAT was changed: its totals hold this callers log") !=
      std::string::npos;
  for (const auto& [name, bytes] : before) {
    if (name == "QUILLBOX.DAT" && changed) continue;
    if (name == "QUILLBOX.TXT" || name == "QUILLBOX.ANS") continue;
    FUZZ_CHECK(after.count(name) == 1 && after.at(name) == bytes);
  }
  FUZZ_CHECK(changed || after.count("QUILLBOX.DAT") == before.count("QUILLBOX.DAT"));
  if (changed) {
    FUZZ_CHECK(after.at("QUILLBOX.DAT") == expected_store(before, keyboard));
    return 0;
  }
  // Nothing was counted: the same run again, without the fault, ends as if
  // the failed run had never been.
  const Outcome again = run(dir, log_name, keyboard, nullptr);
  FUZZ_CHECK(documented(again.status));
  check_no_temp_files(snapshot(dir));
  if (again.status == 0) check_completed(dir, before, again, keyboard);
  return 0;
}
