#!/usr/bin/env bash
# `make bench`: the scan of a large callers log against its yardsticks.
#
# Builds Release with the benchmarks, generates the logs once (under
# build/bench-data, outside the repository), puts them into the page cache
# in a known state (see set_cache_state), then runs in alternation,
# BENCH_ROUNDS times each: `wc -l`,
# the real binary on an existing store in a BBS directory, once on the log
# with 40 conferences and once on the one with 30,000 (then once more on
# the store that run wrote, which holds the 30,000 rows: the peak memory
# counts it too), a --new-only run on that log grown by 1 MB since it was
# counted against a plain run over that 1 MB alone, `grep -c -i` for the two texts, and the awk peer
# (bench/scan.awk) on a slice of the log. It prints one table of the
# medians, their ratios against the goals, and the peak resident memory.
# This is done with the default thread count on every processor, and with
# QUILLBOX_THREADS=2 with every command bound to two processors; both for
# each of the two page-cache states.
#
# Settings (environment): BENCH_BYTES (log size, default 1 GiB),
# BENCH_AWK_BYTES (awk's slice, default 64 MiB; its time is scaled up to the
# whole log), BENCH_ROUNDS (default 7), BENCH_CPUS (the two processors,
# default the two idlest over a second), BENCH_MICRO=1 also runs the Google
# Benchmark binary.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
data="${BENCH_DATA:-$root/build/bench-data}"
bytes=${BENCH_BYTES:-1073741824}
awk_bytes=${BENCH_AWK_BYTES:-67108864}
rounds=${BENCH_ROUNDS:-7}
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
if [ -n "${BENCH_CPUS:-}" ]; then
  two=$BENCH_CPUS
elif [ "$ncpu" -ge 2 ]; then
  two=$(idlest_two)
else
  two=0
fi

# Google Benchmark comes from Debian's libbenchmark-dev.
if command -v dpkg >/dev/null 2>&1 && ! dpkg -s libbenchmark-dev >/dev/null 2>&1; then
  echo "installing libbenchmark-dev ..." >&2
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev >/dev/null
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_BENCH=ON \
  -DQUILLBOX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$ncpu" >/dev/null
gen="$build/bench/gen_log"
measure="$build/bench/measure"
quillbox="$build/quillbox"

mkdir -p "$data"
log_for() { echo "$data/C$1-$bytes.LOG"; }
for conferences in 40 30000; do
  log=$(log_for "$conferences")
  if [ ! -s "$log" ]; then
    echo "generating $log ..." >&2
    "$gen" "$bytes" "$conferences" > "$log.part" && mv "$log.part" "$log"
  fi
  mkdir -p "$data/bbs$conferences"
done
slice="$data/C40-$bytes-head$awk_bytes.LOG"
[ -s "$slice" ] || head -c "$awk_bytes" "$(log_for 40)" > "$slice"
store="$data/QUILLBOX.DAT.start"
printf 'QUILLBOX BENCH BBS\r\nMARCH 14, 1992\r\n' > "$store"
log40=$(log_for 40)
log30000=$(log_for 30000)
slice_bytes=$(stat -c %s "$slice")
log_bytes=$(stat -c %s "$log40")

# --new-only: a copy of the log counted once, its store and marks kept; each
# round cuts the log back to that, puts the kept files back and appends the
# same 1 MB of whole lines. The plain run counts that 1 MB alone.
new_part="$data/NEW-1MB.LOG"
[ -s "$new_part" ] || head -c 1048576 "$log40" | head -n -1 > "$new_part"
mkdir -p "$data/bbsnew" "$data/bbsplain"
if [ ! -s "$data/bbsnew/QUILLBOX.MRK.start" ] || [ ! -s "$data/bbsnew/CALLER1" ]; then
  echo "counting the --new-only log once ..." >&2
  cp "$log40" "$data/bbsnew/CALLER1"
  cp "$store" "$data/bbsnew/QUILLBOX.DAT"
  rm -f "$data/bbsnew/QUILLBOX.MRK"
  (cd "$data/bbsnew" && "$quillbox" --new-only CALLER1 >/dev/null)
  cp "$data/bbsnew/QUILLBOX.DAT" "$data/bbsnew/QUILLBOX.DAT.start"
  cp "$data/bbsnew/QUILLBOX.MRK" "$data/bbsnew/QUILLBOX.MRK.start"
fi
cp "$new_part" "$data/bbsplain/CALLER1"
grow_new_only_log() {
  truncate -s "$log_bytes" "$data/bbsnew/CALLER1"
  cp "$data/bbsnew/QUILLBOX.DAT.start" "$data/bbsnew/QUILLBOX.DAT"
  cp "$data/bbsnew/QUILLBOX.MRK.start" "$data/bbsnew/QUILLBOX.MRK"
  cat "$new_part" >> "$data/bbsnew/CALLER1"
  cp "$store" "$data/bbsplain/QUILLBOX.DAT"
  rm -f "$data/bbsplain/QUILLBOX.MRK"
}

# The page cache is put into one of two states before each pair of tables:
# how fast a warm file is copied out of the cache depends on how its pages
# got there, and `wc -l` is nearly all that copy.
# - as written: each log is written anew, 4 KiB at a time, as a BBS appends
#   to its log over the day;
# - read back: each log is dropped from the cache and read back whole, as
#   after it was read once from disk. `wc -l` is fastest then (here about a
#   third faster), while the scan's own work stays the same.
set_cache_state() {
  local f
  for f in "$log40" "$log30000" "$slice"; do
    if [ "$1" = written ]; then
      dd if="$f" of="$f.part" bs=4096 status=none && mv "$f.part" "$f"
    else
      dd if="$f" iflag=nocache count=0 status=none 2>/dev/null || true
    fi
  done
  sync
  ln -f "$log40" "$data/bbs40/CALLER1"
  ln -f "$log30000" "$data/bbs30000/CALLER1"
  cat "$log40" "$log30000" "$slice" > /dev/null
  cat "$log40" "$log30000" "$slice" > /dev/null
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# run_set LABEL CPULIST THREADS: prints the table for one setting.
run_set() {
  local label=$1 cpus=$2 threads=$3
  local bind=()
  [ -n "$cpus" ] && bind=(-c "$cpus")
  local t_wc=() t_grep=() t_awk=() t_q40=() t_q30=() t_q30b=() m_q40=() m_q30=() t_new=() t_plain1=()
  local r out
  # Within a round, each ratio's two runs follow one another: `wc -l` and
  # the run on 40 conferences, that run and the one on 30,000.
  for ((r = 0; r < rounds; r++)); do
    out=$("$measure" "${bind[@]}" wc -l "$log40"); t_wc+=("${out%% *}")
    cp "$store" "$data/bbs40/QUILLBOX.DAT"
    out=$("$measure" "${bind[@]}" -d "$data/bbs40" env QUILLBOX_THREADS="$threads" "$quillbox" CALLER1)
    t_q40+=("${out%% *}"); m_q40+=("$(echo "$out" | cut -d' ' -f2)")
    cp "$store" "$data/bbs30000/QUILLBOX.DAT"
    out=$("$measure" "${bind[@]}" -d "$data/bbs30000" env QUILLBOX_THREADS="$threads" "$quillbox" CALLER1)
    t_q30+=("${out%% *}"); m_q30+=("$(echo "$out" | cut -d' ' -f2)")
    # The next night: the same log again onto the store that now holds the
    # 30,000 rows (the store is read, merged and written back in full).
    out=$("$measure" "${bind[@]}" -d "$data/bbs30000" env QUILLBOX_THREADS="$threads" "$quillbox" CALLER1)
    t_q30b+=("${out%% *}"); m_q30+=("$(echo "$out" | cut -d' ' -f2)")
    # A --new-only run on the grown log, then a plain run over its new part.
    grow_new_only_log
    out=$("$measure" "${bind[@]}" -d "$data/bbsnew" env QUILLBOX_THREADS="$threads" "$quillbox" --new-only CALLER1)
    t_new+=("${out%% *}")
    out=$("$measure" "${bind[@]}" -d "$data/bbsplain" env QUILLBOX_THREADS="$threads" "$quillbox" CALLER1)
    t_plain1+=("${out%% *}")
    out=$("$measure" "${bind[@]}" env LC_ALL=C grep -c -i -e "conference joined" -e "message left" "$log40")
    t_grep+=("${out%% *}")
    out=$("$measure" "${bind[@]}" env LC_ALL=C awk -f "$root/bench/scan.awk" "$slice"); t_awk+=("${out%% *}")
  done
  local wc grep awk_slice q40 q30 rss40 rss30
  wc=$(printf '%s\n' "${t_wc[@]}" | median)
  grep=$(printf '%s\n' "${t_grep[@]}" | median)
  awk_slice=$(printf '%s\n' "${t_awk[@]}" | median)
  q40=$(printf '%s\n' "${t_q40[@]}" | median)
  q30=$(printf '%s\n' "${t_q30[@]}" | median)
  q30b=$(printf '%s\n' "${t_q30b[@]}" | median)
  qnew=$(printf '%s\n' "${t_new[@]}" | median)
  qplain1=$(printf '%s\n' "${t_plain1[@]}" | median)
  rss40=$(printf '%s\n' "${m_q40[@]}" | sort -n | tail -1)
  rss30=$(printf '%s\n' "${m_q30[@]}" | sort -n | tail -1)
  awk -v label="$label" -v wc="$wc" -v grep="$grep" -v awks="$awk_slice" -v q40="$q40" -v q30="$q30" -v q30b="$q30b" -v qnew="$qnew" -v qplain1="$qplain1" \
      -v rss40="$rss40" -v rss30="$rss30" -v sb="$slice_bytes" -v lb="$log_bytes" -v rounds="$rounds" '
    function row(what, value, goal, unit, ok) {
      printf "| %-52s | %10s | %8s | %-4s |\n", what, value, goal, ok ? "met" : "MISSED"
    }
    BEGIN {
      awk_full = awks * lb / sb
      printf "\n%s (medians of %d alternating runs, warm cache)\n\n", label, rounds
      printf "| %-52s | %10s | %8s | %-4s |\n", "measure", "value", "goal", ""
      printf "|%s|%s|%s|%s|\n", "------------------------------------------------------", "------------", "----------", "------"
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", "wc -l", wc, "", ""
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", "grep -c -i (two texts)", grep, "", ""
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", sprintf("awk peer (%d MiB slice x %.1f)", sb / 1048576, lb / sb), awk_full, "", ""
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", "quillbox, 40 conferences", q40, "", ""
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", "quillbox, 30,000 conferences", q30, "", ""
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", "quillbox, 30,000 conferences, store holding them", q30b, "", ""
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", "quillbox --new-only, 1 MB new after 1 GiB counted", qnew, "", ""
      printf "| %-52s | %9.3fs | %8s | %-4s |\n", "quillbox, plain run over that 1 MB", qplain1, "", ""
      row("full run / wc -l", sprintf("%.2f", q40 / wc), "<= 1.5", "", q40 / wc <= 1.5)
      row("--new-only run / plain run over its new part", sprintf("%.2f", qnew / qplain1), "<= 2", "", qnew / qplain1 <= 2)
      row("full run / grep -c -i", sprintf("%.3f", q40 / grep), "<= 0.25", "", q40 / grep <= 0.25)
      row("full run / awk peer", sprintf("%.4f", q40 / awk_full), "<= 0.02", "", q40 / awk_full <= 0.02)
      row("30,000 conferences / 40", sprintf("%.2f", q30 / q40), "<= 1.5", "", q30 / q40 <= 1.5)
      rss = rss40 > rss30 ? rss40 : rss30
      row("peak resident memory (largest of all runs)", sprintf("%.1f MiB", rss / 1024), "<= 16 MiB", "", rss <= 16384)
    }'
}

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $ncpu processors," \
  "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), $(uname -sr)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine makes the times noisy)"
echo "log: $log_bytes bytes, $(LC_ALL=C grep -c -i -e 'conference joined' -e 'message left' "$log40") counted lines of $(wc -l < "$log40")"
default_threads=$(( ncpu < 3 ? ncpu : 3 ))  # kDefaultMaxThreads in src/scan/fast_scan.h
for state in written read; do
  set_cache_state "$state"
  case $state in
    written) what="log as written" ;;
    read) what="log read back" ;;
  esac
  run_set "Default threads ($default_threads of $ncpu processors), $what" "" ""
  run_set "QUILLBOX_THREADS=2, every command bound to processors $two, $what" "$two" 2
done

echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "${BENCH_MICRO:-0}" = 1 ]; then
  "$build/bench/scan_bench" --benchmark_min_time=0.5
fi
