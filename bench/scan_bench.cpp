// The text reader and the two scanners in isolation, over a generated log
// (the reader and the plain scanner from memory, the fast scan from a file
// in the page cache; no process start): bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_generator.h"
#include "platform/text_reader.h"
#include "scan/scan_file.h"
#include "scan/scanner.h"

namespace {

// 67,108,864 bytes, as an upper limit: the log ends at a whole session, so the rates use its real
// size.
constexpr std::size_t kLogBytes = 64 << 20;

// Builds each log on first use and keeps it for the whole run. There are two slots, one for counts
// up to 40 and one for larger counts, and the first count to reach a slot decides its contents:
// asking for 20 after 40 would return the log of 40. The benchmarks here use only 40 and 30000.
const std::string& log_of(std::uint32_t conferences) {
  static std::string logs[2];
  std::string& log = logs[conferences > 40 ? 1 : 0];
  if (log.empty()) {
    auto g = quillbox::bench::make_generator(1992, conferences);
    quillbox::bench::append_sessions(g, log, kLogBytes);
  }
  return log;
}

// The log is fetched before the timed loop, so generating it is not measured. A reader is used up
// by one pass, hence a new one per iteration.
void BM_TextReader(benchmark::State& state) {
  const std::string& log = log_of(40);
  std::string line;
  for (auto _ : state) {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, log, "BENCH");
    std::size_t lines = 0;
    while (!quillbox::reader_at_end(reader)) {
      quillbox::read_line(reader, line);
      ++lines;
    }
    // Makes the count observable, so the compiler cannot discard it as unused.
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_TextReader)->Unit(benchmark::kMillisecond);

void BM_PlainScanner(benchmark::State& state) {
  const std::string& log = log_of(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    quillbox::TextReader reader;
    quillbox::open_reader_memory(reader, log, "BENCH");
    // Fresh tallies each time, so every iteration starts from an empty table.
    quillbox::LogTallies tallies;
    quillbox::scan_reader(reader, tallies);
    benchmark::DoNotOptimize(tallies.entries.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
// 40 conferences make a small table of names, 30000 a large one over a log of about the same size.
BENCHMARK(BM_PlainScanner)->Arg(40)->Arg(30000)->Unit(benchmark::kMillisecond);

// The log of `conferences` written to a temporary file once.
const std::string& file_of(std::uint32_t conferences) {
  static std::string paths[2];
  std::string& path = paths[conferences > 40 ? 1 : 0];
  if (path.empty()) {
    path = "/tmp/quillbox-scan-bench-" + std::to_string(conferences) + ".LOG";
    const std::string& log = log_of(conferences);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(log.data(), 1, log.size(), f) != log.size()) std::abort();
    // Closing flushes the buffered tail, so a scan opening the path sees the whole log.
    std::fclose(f);
  }
  return path;
}

// Arguments: conferences, threads, kernel (0 best, 1 plain).
void BM_FastScan(benchmark::State& state) {
  const std::uint32_t conferences = static_cast<std::uint32_t>(state.range(0));
  // Writing the file happens here, outside the timed loop.
  const std::string& path = file_of(conferences);
  quillbox::FastScanOptions options;
  options.threads = static_cast<unsigned>(state.range(1));
  options.kernel = state.range(2) == 0 ? quillbox::MarkKernel::kBest : quillbox::MarkKernel::kPlain;
  for (auto _ : state) {
    quillbox::LogTallies tallies;
    quillbox::scan_callers_log(path, "BENCH", tallies, options);
    benchmark::DoNotOptimize(tallies.entries.size());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * log_of(conferences).size()));
}
// Wall time is used because the main thread's processor time would leave out work done on other
// threads.
BENCHMARK(BM_FastScan)
    ->ArgNames({"conferences", "threads", "plain"})
    ->Args({40, 1, 0})
    ->Args({30000, 1, 0})
    ->Args({40, 1, 1})
    ->Args({40, 2, 0})
    ->Args({30000, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
