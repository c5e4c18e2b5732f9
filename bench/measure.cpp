// Runs one command and reports its wall time and peak resident memory.
//
//   measure [-c CPULIST] [-d DIR] COMMAND [ARG...]
//
// Prints "SECONDS KIB CPU": the wall time from just before the fork to the
// end of the wait, the child's peak resident set size and its processor time
// (user and system), both from getrusage of the waited child. The command's standard output and
// error go into a pipe that is read and thrown away (not to /dev/null, which grep notices and stops
// at its first match); with -c the command runs on the given CPUs only (for example 2,3), with -d
// in the given directory. Exits 1 when the command cannot be run or fails.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool parse_cpus(const char* text, cpu_set_t& set) {
  CPU_ZERO(&set);
  std::string list(text);
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(at, end - at);
    std::size_t dash = item.find('-');
    int first = std::atoi(item.substr(0, dash).c_str());
    int last = dash == std::string::npos ? first : std::atoi(item.substr(dash + 1).c_str());
    if (first < 0 || last < first || last >= CPU_SETSIZE) return false;
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    at = end + 1;
  }
  return CPU_COUNT(&set) > 0;
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const char* cpus = nullptr;
  const char* dir = nullptr;
  while (arg + 1 < argc && argv[arg][0] == '-') {
    if (std::strcmp(argv[arg], "-c") == 0) {
      cpus = argv[arg + 1];
    } else if (std::strcmp(argv[arg], "-d") == 0) {
      dir = argv[arg + 1];
    } else {
      break;
    }
    arg += 2;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: measure [-c CPULIST] [-d DIR] COMMAND [ARG...]\n");
    return 2;
  }
  cpu_set_t set;
  if (cpus != nullptr && !parse_cpus(cpus, set)) {
    std::fprintf(stderr, "measure: bad CPU list %s\n", cpus);
    return 2;
  }
  int out[2];
  if (pipe(out) != 0) return 1;
  double start = now();
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    if (cpus != nullptr && sched_setaffinity(0, sizeof set, &set) != 0) _exit(127);
    if (dir != nullptr && chdir(dir) != 0) _exit(127);
    close(out[0]);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[1]);
    execvp(argv[arg], argv + arg);
    _exit(127);
  }
  close(out[1]);
  char sink[65536];
  while (read(out[0], sink, sizeof sink) > 0) {
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) return 1;
  double seconds = now() - start;
  double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::printf("%.6f %ld %.6f\n", seconds, usage.ru_maxrss, cpu);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
