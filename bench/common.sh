# The pieces bench/run.sh and bench/against.sh share; sourced, not run.
#
# The sourcing script sets `root` (the top of the tree) first. This file
# sets `build` (the Release build with the benchmarks, build/bench), `data`
# (where the logs are kept, BENCH_DATA or build/bench-data), `ncpu`, and,
# once bench_build has run, `gen`, `measure` and `quillbox`.
# shellcheck shell=bash disable=SC2034,SC2154

build="$root/build/bench"
data="${BENCH_DATA:-$root/build/bench-data}"
ncpu=$(nproc)

# The two processors that were idlest over one second (other work on a
# shared machine would otherwise land on the bound processors).
idlest_two() {
  local a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk '{
      n = (NF - 2) / 2; idle = ($(n + 6) + $(n + 7)) - ($5 + $6)
      sub("cpu", "", $1); print idle, $1 }' | sort -rn | head -2 | awk '{print $2}' | sort -n | paste -sd,
}

# The two processors the bound runs use: BENCH_CPUS when set, else the two
# idlest now (processor 0 alone on a machine with one).
two_processors() {
  if [ -n "${BENCH_CPUS:-}" ]; then
    echo "$BENCH_CPUS"
  elif [ "$ncpu" -ge 2 ]; then
    idlest_two
  else
    echo 0
  fi
}

# The middle one of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Builds the current tree in Release with the benchmarks, quietly, with
# JOBS (default every processor) jobs. Google Benchmark comes from Debian's
# libbenchmark-dev, installed here when it is missing.
bench_build() {
  if command -v dpkg >/dev/null 2>&1 && ! dpkg -s libbenchmark-dev >/dev/null 2>&1; then
    echo "installing libbenchmark-dev ..." >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev >/dev/null
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_BENCH=ON \
    -DQUILLBOX_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-$ncpu}" >/dev/null
  gen="$build/bench/gen_log"
  measure="$build/bench/measure"
  quillbox="$build/quillbox"
}

# bench_log BYTES CONFERENCES: prints the name of the generated log of that
# size naming that many conferences, generating it under $data the first
# time.
bench_log() {
  local log="$data/C$2-$1.LOG"
  if [ ! -s "$log" ]; then
    mkdir -p "$data"
    echo "generating $log ..." >&2
    "$gen" "$1" "$2" > "$log.part" && mv "$log.part" "$log"
  fi
  echo "$log"
}

# bench_store FILE: writes the existing store every whole run starts from
# (a BBS name and a date, no conference yet).
bench_store() {
  mkdir -p "$(dirname "$1")"
  printf 'QUILLBOX BENCH BBS\r\nMARCH 14, 1992\r\n' > "$1"
}

# The machine the figures come from, and how busy it is.
machine_line() {
  echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $ncpu processors," \
    "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), $(uname -sr)"
}
load_average() { cut -d' ' -f1-3 /proc/loadavg; }
