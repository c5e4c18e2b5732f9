#include "scan/fast_scan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/block_file.h"
#include "toolkit/run_stop.h"

namespace quillbox {
namespace {

struct Worker {
  ChunkJob job;
  ChunkResult result;
  bool out_of_memory = false;
  int split_error = 0;
};

// Finds the stretch's ends, then scans it.
void run_worker(const ScanSource& source, Worker& w, std::int64_t nominal_start,
                std::int64_t nominal_end) {
  try {
    if (nominal_start > 0) {
      std::int64_t start = log_split_at(source, nominal_start);
      if (start == -2) {
        w.split_error = errno != 0 ? errno : EIO;
        return;
      }
      if (start == -1) return;  // no line end from here on: the stretch before takes it all
      w.job.start = start;
      w.job.after_line_end = true;
    }
    if (nominal_end >= 0) {
      std::int64_t end = log_split_at(source, nominal_end);
      if (end == -2) {
        w.split_error = errno != 0 ? errno : EIO;
        return;
      }
      w.job.end = end;  // -1: to the end of the log
    }
    scan_chunk(source, w.job, w.result);
  } catch (const std::bad_alloc&) {
    w.out_of_memory = true;
  }
}

RunStop read_failure(const std::string& shown_name, int error) {
  return RunStop{kExitIoError,
                 {"Cannot read (" + shown_name + "): " + std::strerror(error) + "."}};
}

}  // namespace

unsigned scan_threads(const FastScanOptions& options) {
  if (options.threads != 0) return options.threads;
  return std::min(usable_processors(), kDefaultMaxThreads);
}

void fast_scan(const ScanSource& source, const FastScanOptions& options,
               const std::string& shown_name, LogTallies& tallies) {
  std::int64_t size = source.memory != nullptr ? source.memory_size
                      : source.seekable        ? block_file_size(source.fd)
                                               : -1;
  std::int64_t stretches = 1;
  if (size > 0) {
    std::int64_t min_stretch = std::max<std::int64_t>(options.min_stretch, 1);
    stretches = std::clamp<std::int64_t>(size / min_stretch, 1, scan_threads(options));
  }
  std::atomic<int> first_ctrl_z{INT_MAX};
  std::vector<Worker> workers(static_cast<std::size_t>(stretches));
  for (std::size_t k = 0; k < workers.size(); ++k) {
    ChunkJob& job = workers[k].job;
    job.block_size = options.block_size;
    job.kernel = options.kernel;
    job.index = static_cast<int>(k);
    job.first_ctrl_z = &first_ctrl_z;
    job.start = 0;
    job.end = -1;
  }
  auto nominal = [&](std::size_t k) -> std::int64_t {
    if (k == workers.size()) return -1;
    return static_cast<std::int64_t>(
        static_cast<long double>(size) * static_cast<long double>(k) /
        static_cast<long double>(workers.size()));
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> here;  // stretches no thread could be started for
  threads.reserve(workers.size() - 1);
  for (std::size_t k = 1; k < workers.size(); ++k) {
    try {
      threads.emplace_back(run_worker, std::cref(source), std::ref(workers[k]), nominal(k),
                           nominal(k + 1));
    } catch (const std::system_error&) {
      here.push_back(k);
    }
  }
  run_worker(source, workers[0], 0, nominal(1));
  for (std::size_t k : here) run_worker(source, workers[k], nominal(k), nominal(k + 1));
  for (std::thread& t : threads) t.join();

  // Merge in log order, into the first stretch's table (compact and quick
  // to search), then build the log tallies once.
  ChunkTallies merged;
  for (std::size_t k = 0; k < workers.size(); ++k) {
    Worker& w = workers[k];
    if (w.out_of_memory) throw std::bad_alloc();
    if (w.split_error != 0) throw read_failure(shown_name, w.split_error);
    if (w.result.read_error != 0) throw read_failure(shown_name, w.result.read_error);
    if (k == 0) {
      merged = std::move(w.result.tallies);
      check_table_room(merged.entries.size(), "the callers log");
    } else {
      merge_chunk(w.result.tallies, merged);
    }
    w.result.tallies = ChunkTallies{};
    if (w.result.ctrl_z) break;
  }
  if (!tallies.entries.empty()) {
    merge_chunk(merged, tallies);
    return;
  }
  tallies.entries.reserve(merged.entries.size());
  tallies.index.reserve(merged.entries.size());
  std::size_t name_bytes = 0;
  for (const ChunkTally& entry : merged.entries) name_bytes += entry.name_size;
  tallies.index.names.reserve(name_bytes);
  for (std::size_t k = 0; k < merged.entries.size(); ++k) {
    ConferenceTally entry;
    entry.name = std::string(chunk_name(merged, k));
    entry.joins = count_of(merged.entries[k], TallyKind::kJoin);
    entry.messages = count_of(merged.entries[k], TallyKind::kMessage);
    tallies.index.emplace(entry.name, k);
    tallies.entries.push_back(std::move(entry));
  }
}

}  // namespace quillbox
