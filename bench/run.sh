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
# counted against a plain run over that 1 MB alone, `grep -c -i` for the
# two texts, and the awk peer (bench/scan.awk) on a slice of the log, and
# the run on a log of NULs with one line at its end, whole and a quarter of
# it. It prints one table of the
# medians, their ratios against the goals, and the peak resident memory.
# This is done with the default thread count on every processor, and with
# QUILLBOX_THREADS=2 with every command bound to two processors; both for
# each of the two page-cache states: the four settings are the table's
# columns, so README can take the table as printed.
#
# Settings (environment): BENCH_BYTES (log size, default 1 GiB),
# BENCH_AWK_BYTES (awk's slice, default 64 MiB; its time is scaled up to the
# whole log), BENCH_ROUNDS (default 7), BENCH_CPUS (the two processors,
# default the two idlest over a second), BENCH_DATA (the logs, default
# build/bench-data), JOBS (build jobs), BENCH_MICRO=1 also runs the Google
# Benchmark binary.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
bytes=${BENCH_BYTES:-1073741824}
awk_bytes=${BENCH_AWK_BYTES:-67108864}
rounds=${BENCH_ROUNDS:-7}
two=$(two_processors)

bench_build
log40=$(bench_log "$bytes" 40)
log30000=$(bench_log "$bytes" 30000)
mkdir -p "$data/bbs40" "$data/bbs30000"
# A log with no line end but the one of its last line (a file of NULs, as a
# crashed BBS can leave), whole and a quarter of it: its cost must grow with
# its size alone.
for part in 1 4; do
  nul="$data/NUL-$((bytes / part)).LOG"
  if [ ! -s "$nul" ]; then
    { head -c "$((bytes / part))" /dev/zero; printf '\r\n(1) CONFERENCE JOINED\r\n'; } > "$nul.part" && mv "$nul.part" "$nul"
  fi
  mkdir -p "$data/bbsnul$part"
done
slice="$data/C40-$bytes-head$awk_bytes.LOG"
[ -s "$slice" ] || head -c "$awk_bytes" "$log40" > "$slice"
store="$data/QUILLBOX.DAT.start"
bench_store "$store"
nul1="$data/NUL-$bytes.LOG"
nul4="$data/NUL-$((bytes / 4)).LOG"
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
  for f in "$log40" "$log30000" "$slice" "$nul1" "$nul4"; do
    if [ "$1" = written ]; then
      dd if="$f" of="$f.part" bs=4096 status=none && mv "$f.part" "$f"
    else
      dd if="$f" iflag=nocache count=0 status=none 2>/dev/null || true
    fi
  done
  sync
  ln -f "$log40" "$data/bbs40/CALLER1"
  ln -f "$log30000" "$data/bbs30000/CALLER1"
  ln -f "$nul1" "$data/bbsnul1/CALLER1"
  ln -f "$nul4" "$data/bbsnul4/CALLER1"
  cat "$log40" "$log30000" "$slice" "$nul1" "$nul4" > /dev/null
  cat "$log40" "$log30000" "$slice" "$nul1" "$nul4" > /dev/null
}

# run_set CPULIST THREADS FILE: measures one setting and writes its column
# of the table to FILE, one row a line: measure, goal, value, and 1 or 0 for
# a goal met or missed (empty for a row without a goal).
run_set() {
  local cpus=$1 threads=$2 column=$3
  local bind=()
  [ -n "$cpus" ] && bind=(-c "$cpus")
  local t_wc=() t_grep=() t_awk=() t_q40=() t_q30=() t_q30b=() t_nul1=() t_nul4=() m_q40=() m_q30=() t_new=() t_plain1=()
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
    for part in 1 4; do
      cp "$store" "$data/bbsnul$part/QUILLBOX.DAT"
      out=$("$measure" "${bind[@]}" -d "$data/bbsnul$part" env QUILLBOX_THREADS="$threads" "$quillbox" CALLER1)
      if [ "$part" = 1 ]; then t_nul1+=("${out%% *}"); else t_nul4+=("${out%% *}"); fi
    done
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
  local n1 n4
  n1=$(printf '%s\n' "${t_nul1[@]}" | median)
  n4=$(printf '%s\n' "${t_nul4[@]}" | median)
  rss40=$(printf '%s\n' "${m_q40[@]}" | sort -n | tail -1)
  rss30=$(printf '%s\n' "${m_q30[@]}" | sort -n | tail -1)
  awk -v wc="$wc" -v grep="$grep" -v awks="$awk_slice" -v q40="$q40" -v q30="$q30" -v q30b="$q30b" -v qnew="$qnew" -v qplain1="$qplain1" -v nul1="$n1" -v nul4="$n4" \
      -v rss40="$rss40" -v rss30="$rss30" -v sb="$slice_bytes" -v lb="$log_bytes" '
    function timed(what, seconds) { printf "%s\t\t%.3fs\t\n", what, seconds }
    function row(what, value, goal, ok) { printf "%s\t%s\t%s\t%d\n", what, goal, value, ok }
    BEGIN {
      awk_full = awks * lb / sb
      timed("wc -l", wc)
      timed("grep -c -i (two texts)", grep)
      timed(sprintf("awk peer (%d MiB slice x %.1f)", sb / 1048576, lb / sb), awk_full)
      timed("quillbox, 40 conferences", q40)
      timed("quillbox, 30,000 conferences", q30)
      timed("quillbox, 30,000 conferences, store holding them", q30b)
      timed("quillbox --new-only, 1 MB new after 1 GiB counted", qnew)
      timed("quillbox, plain run over that 1 MB", qplain1)
      timed("quillbox, no line end before the last line", nul1)
      row("full run / wc -l", sprintf("%.2f", q40 / wc), "<= 1.5", q40 / wc <= 1.5)
      row("--new-only run / plain run over its new part", sprintf("%.2f", qnew / qplain1), "<= 2", qnew / qplain1 <= 2)
      row("full run / grep -c -i", sprintf("%.3f", q40 / grep), "<= 0.25", q40 / grep <= 0.25)
      row("full run / awk peer", sprintf("%.4f", q40 / awk_full), "<= 0.02", q40 / awk_full <= 0.02)
      row("30,000 conferences / 40", sprintf("%.2f", q30 / q40), "<= 1.5", q30 / q40 <= 1.5)
      row("no line end: whole log / its first quarter", sprintf("%.2f", nul1 / nul4), "<= 5", nul1 / nul4 <= 5)
      rss = rss40 > rss30 ? rss40 : rss30
      row("peak resident memory (largest of all runs)", sprintf("%.1f MiB", rss / 1024), "<= 16 MiB", rss <= 16384)
    }' > "$column"
}

# print_table HEADS FILE...: the one table of the columns run_set wrote,
# headed by HEADS (one per column, separated by "|"). A value that misses
# its goal says so, and the last column says whether every setting met it.
print_table() {
  local heads=$1
  shift
  awk -F'\t' -v heads="$heads" '
    FNR == 1 { ++columns }
    {
      if (FNR > rows) rows = FNR
      what[FNR] = $1; goal[FNR] = $2; judged[FNR] = $4 != ""
      value[FNR, columns] = $3 ($4 == "0" ? " MISSED" : "")
      if ($4 == "0") missed[FNR] = 1
    }
    END {
      split(heads, head, "|")
      dashes = "----------------------------------------------------------------------"
      printf "| %-52s |", "measure"
      for (c = 1; c <= columns; c++) printf " %20s |", head[c]
      printf " %9s | %-6s |\n", "goal", ""
      printf "|%s|", substr(dashes, 1, 54)
      for (c = 1; c <= columns; c++) printf "%s|", substr(dashes, 1, 22)
      printf "%s|%s|\n", substr(dashes, 1, 11), substr(dashes, 1, 8)
      for (r = 1; r <= rows; r++) {
        printf "| %-52s |", what[r]
        for (c = 1; c <= columns; c++) printf " %20s |", value[r, c]
        printf " %9s | %-6s |\n", goal[r], judged[r] ? (missed[r] ? "MISSED" : "met") : ""
      }
    }' "$@"
}

machine_line
echo "load average before: $(load_average) (other work on the machine makes the times noisy)"
echo "log: $log_bytes bytes, $(LC_ALL=C grep -c -i -e 'conference joined' -e 'message left' "$log40") counted lines of $(wc -l < "$log40")"
columns=$(mktemp -d)
trap 'rm -rf "$columns"' EXIT
default_threads=$(( ncpu < 3 ? ncpu : 3 ))  # kDefaultMaxThreads in src/scan/fast_scan.h
for state in written read; do
  set_cache_state "$state"
  case $state in
    written) what="written" ;;
    read) what="read back" ;;
  esac
  echo "measuring: log $what, default threads ..." >&2
  run_set "" "" "$columns/$state-default"
  echo "measuring: log $what, QUILLBOX_THREADS=2 on processors $two ..." >&2
  run_set "$two" 2 "$columns/$state-two"
done

echo
echo "medians of $rounds alternating runs, warm cache; the columns: the page cache's state (see set_cache_state"
echo "in bench/run.sh) and the threads: $default_threads, the default on $ncpu processors, or 2 (QUILLBOX_THREADS=2,"
echo "every command bound to processors $two)"
echo
print_table "written, $default_threads threads|written, 2 threads|read back, $default_threads threads|read back, 2 threads" \
  "$columns/written-default" "$columns/written-two" "$columns/read-default" "$columns/read-two"
echo
echo "load average after: $(load_average)"

if [ "${BENCH_MICRO:-0}" = 1 ]; then
  "$build/bench/scan_bench" --benchmark_min_time=0.5
fi
