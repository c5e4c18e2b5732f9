#!/usr/bin/env bash
# `make bench-against REV=...`: whole runs of the current tree against those
# of another revision, side by side on the same logs.
#
#   bench/against.sh REV
#
# Builds REV's quillbox in Release from a `git archive` of REV under
# build/against/COMMIT (its own CMakeLists, plain cmake; the caller's build
# directories are left alone, and a second comparison with the same commit
# reuses that build), and the current tree's as `make bench` builds it
# (build/bench, whose log generator and timing wrapper serve both, so REV
# needs no benchmarks of its own). On `make bench`'s two logs (40 and 30,000
# conferences), each with the default threads and with QUILLBOX_THREADS=2 on
# two idle processors, it runs the two binaries in alternation, BENCH_ROUNDS
# times each, the one that goes first swapped every round; every run starts
# in a fresh BBS directory holding the log and the same existing store. It
# prints one table: the setting, each binary's median wall time, their
# ratio (current / REV), and the lowest and highest ratio of the two runs of
# one round (how far the machine's load moved the pairs). Then the instructions each binary executes on a
# 20 MiB log with one thread (QUILLBOX_THREADS=1), 40 and 30,000
# conferences: `perf stat -e instructions:u` where the kernel lets it count,
# else valgrind's callgrind totals.
#
# Settings (environment): BENCH_BYTES (log size, default 1 GiB), BENCH_ROUNDS
# (default 9), BENCH_CPUS (the two processors, default the two idlest over a
# second), BENCH_DATA (the logs, default build/bench-data, shared with
# `make bench`), JOBS (build jobs).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
bytes=${BENCH_BYTES:-1073741824}
rounds=${BENCH_ROUNDS:-9}
count_bytes=20971520

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: bench/against.sh REV (or make bench-against REV=...)" >&2
  exit 64
fi
if ! commit=$(git -C "$root" rev-parse --verify --quiet "$1^{commit}"); then
  echo "against: $1 names no commit here" >&2
  exit 64
fi
rev=$(git -C "$root" rev-parse --short "$commit")
current=$(git -C "$root" rev-parse --short HEAD)
git -C "$root" diff --quiet HEAD -- || current="$current with changes"

# REV's tree once, then its build (incremental when it is there already).
against="$root/build/against/$commit"
if [ ! -f "$against/src/CMakeLists.txt" ]; then
  rm -rf "$against/src" "$against/src.part"
  mkdir -p "$against/src.part"
  git -C "$root" archive "$commit" | tar -x -C "$against/src.part"
  mv "$against/src.part" "$against/src"
fi
echo "building $rev in $against ..." >&2
if ! { cmake -S "$against/src" -B "$against/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_TESTS=OFF &&
  cmake --build "$against/build" -j "${JOBS:-$ncpu}" --target quillbox; } > "$against/build.log" 2>&1; then
  tail -n 20 "$against/build.log" >&2
  echo "against: $rev does not build (all of it in $against/build.log)" >&2
  exit 1
fi
old="$against/build/quillbox"
echo "building the current tree ..." >&2
bench_build
new=$quillbox

store="$data/QUILLBOX.DAT.start"
bench_store "$store"
bbs="$data/against-bbs"

# fresh_bbs LOG: the BBS directory every run starts in: the log as CALLER1
# (a link, not a copy) and the existing store, nothing left by a run before.
fresh_bbs() {
  rm -rf "$bbs"
  mkdir -p "$bbs"
  ln -f "$1" "$bbs/CALLER1"
  cp "$store" "$bbs/QUILLBOX.DAT"
}

# one_run BINARY LOG CPULIST THREADS: prints the wall time of one whole run
# (CPULIST and THREADS empty: every processor, the default threads).
one_run() {
  local bind=() env_threads=(-u QUILLBOX_THREADS) out
  [ -n "$3" ] && bind=(-c "$3")
  [ -n "$4" ] && env_threads=("QUILLBOX_THREADS=$4")
  fresh_bbs "$2"
  if ! out=$("$measure" "${bind[@]}" -d "$bbs" env "${env_threads[@]}" "$1" CALLER1); then
    echo "against: $1 failed on $2 (run it by hand in $bbs to see why)" >&2
    exit 1
  fi
  echo "${out%% *}"
}

# The instructions one run executes in user space: perf's count when the
# kernel lets this process count them, else callgrind's (slower, and it
# counts the dynamic loader too, the same for both binaries).
if perf stat -x, -e instructions:u -o "$data/against-perf.txt" true 2>/dev/null &&
  grep -q '^[0-9][0-9]*,' "$data/against-perf.txt"; then
  counter="perf stat -e instructions:u"
elif command -v valgrind >/dev/null 2>&1; then
  counter="callgrind"
else
  echo "against: no instruction count: perf cannot count here and valgrind is missing" \
    "(Debian: apt-get install valgrind)" >&2
  exit 1
fi
# count_run BINARY LOG: prints the instructions of one run with one thread.
count_run() {
  local out="$data/against-count.txt"
  fresh_bbs "$2"
  if [ "$counter" = callgrind ]; then
    if ! (cd "$bbs" && QUILLBOX_THREADS=1 valgrind --tool=callgrind --callgrind-out-file="$out.callgrind" \
      "$1" CALLER1 > /dev/null 2> "$out"); then
      echo "against: $1 failed under callgrind on $2 (see $out)" >&2
      exit 1
    fi
    rm -f "$out.callgrind"
    sed -n 's/.*Collected : *\([0-9][0-9]*\).*/\1/p' "$out"
  else
    if ! (cd "$bbs" && QUILLBOX_THREADS=1 perf stat -x, -e instructions:u -o "$out" "$1" CALLER1 > /dev/null); then
      echo "against: $1 failed under perf on $2" >&2
      exit 1
    fi
    sed -n 's/^\([0-9][0-9]*\),.*/\1/p' "$out"
  fi
}

# with_commas N: 30000 as 30,000.
with_commas() { echo "$1" | sed ':a; s/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/; ta'; }

# row WHAT OLD NEW FORMAT SCALE [MORE]: one row of a table, each value
# divided by SCALE and printed with FORMAT, then the ratio new / old, then
# MORE when given.
row() {
  awk -v what="$1" -v old="$2" -v new="$3" -v format="$4" -v scale="$5" -v more="${6-}" -v has_more="$#" 'BEGIN {
    printf "| %-56s | %12s | %12s | %18.3f |", what, sprintf(format, old / scale), sprintf(format, new / scale),
      new / old
    if (has_more > 5) printf " %14s |", more
    printf "\n" }'
}
# head_row WHAT [MORE]: the head of a table of such rows.
head_row() {
  printf '| %-56s | %12s | %12s | %18s |' "$1" "$rev" "current" "current / $rev"
  [ $# -gt 1 ] && printf ' %14s |' "$2"
  printf '\n|%s|%s|%s|%s|' "----------------------------------------------------------" "--------------" \
    "--------------" "--------------------"
  [ $# -gt 1 ] && printf '%s|' "----------------"
  echo
}

# round_ratios "OLD..." "NEW...": the lowest and the highest ratio new / old
# of the runs side by side in one round, as LOW-HIGH.
round_ratios() {
  awk -v old="$1" -v new="$2" 'BEGIN {
    n = split(old, o, " "); split(new, w, " ")
    for (i = 1; i <= n; i++) {
      q = w[i] / o[i]
      if (i == 1 || q < low) low = q
      if (i == 1 || q > high) high = q
    }
    printf "%.2f-%.2f", low, high }'
}

log40=$(bench_log "$bytes" 40)
log30000=$(bench_log "$bytes" 30000)
count40=$(bench_log "$count_bytes" 40)
count30000=$(bench_log "$count_bytes" 30000)
machine_line
echo "load average before: $(load_average) (other work on the machine makes the times noisy)"
echo "logs: $(stat -c %s "$log40") bytes (40 conferences), $(stat -c %s "$log30000") bytes (30,000)"
echo "$rev against the current tree ($current), medians of $rounds alternating runs, warm cache"
timings=()
for log in "$log40" "$log30000"; do
  conferences=40
  [ "$log" = "$log30000" ] && conferences=30000
  cat "$log" > /dev/null
  cat "$log" > /dev/null
  for setting in default two; do
    if [ "$setting" = default ]; then
      cpus="" threads="" what="default threads"
    else
      cpus=$(two_processors) threads=2 what="QUILLBOX_THREADS=2, processors $cpus"
    fi
    echo "measuring: $conferences conferences, $what ..." >&2
    # One run of each first, not timed: both binaries in the page cache.
    one_run "$old" "$log" "$cpus" "$threads" > /dev/null
    one_run "$new" "$log" "$cpus" "$threads" > /dev/null
    t_old=() t_new=()
    for ((r = 0; r < rounds; r++)); do
      for side in $( ((r % 2 == 0)) && echo old new || echo new old); do
        if [ "$side" = old ]; then
          t=$(one_run "$old" "$log" "$cpus" "$threads")
          t_old+=("$t")
        else
          t=$(one_run "$new" "$log" "$cpus" "$threads")
          t_new+=("$t")
        fi
      done
    done
    timings+=("$(with_commas "$conferences") conferences, $what")
    timings+=("$(printf '%s\n' "${t_old[@]}" | median)" "$(printf '%s\n' "${t_new[@]}" | median)")
    timings+=("$(round_ratios "${t_old[*]}" "${t_new[*]}")")
  done
done
echo
head_row "setting (whole run, wall time)" "rounds' ratios"
for ((i = 0; i < ${#timings[@]}; i += 4)); do
  row "${timings[i]}" "${timings[i + 1]}" "${timings[i + 2]}" "%.3fs" 1 "${timings[i + 3]}"
done

echo
echo "instructions of one run on a $((count_bytes / 1048576)) MiB log, QUILLBOX_THREADS=1 ($counter)"
echo
head_row "log"
for log in "$count40" "$count30000"; do
  conferences=40
  [ "$log" = "$count30000" ] && conferences=30000
  echo "counting: $conferences conferences ..." >&2
  c_old=$(count_run "$old" "$log")
  c_new=$(count_run "$new" "$log")
  row "$(with_commas "$conferences") conferences" "$c_old" "$c_new" "%.1f M" 1e6
done
rm -rf "$bbs" "$data/against-count.txt" "$data/against-perf.txt"
echo
echo "load average after: $(load_average)"
