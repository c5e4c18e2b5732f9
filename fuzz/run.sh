#!/bin/sh
# Runs every fuzz target in BUILD_DIR for SECONDS each, with its seed corpus
# (fuzz/corpus/<target>) and its regression inputs (fuzz/regressions/<target>)
# copied to a scratch corpus under the build directory, which grows from run
# to run. A crash or a failed property leaves the input as
# BUILD_DIR/<target>-crash-*; once the fault is mended, the input goes into
# fuzz/regressions/<target>/, where every `make test` replays it.
set -eu
build=$1
seconds=${2:-60}
here=$(dirname "$0")
status=0
summary=""
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  for seeds in "$here/corpus/$name" "$here/regressions/$name"; do
    if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
  done
  echo "== $name: $seconds s"
  result=ok
  if ! "$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "$corpus" 2>"$build/$name.log"; then
    echo "$name FAILED: see $build/$name.log"
    tail -n 30 "$build/$name.log"
    status=1
    result=FAILED
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$build/$name.log")
  inputs=$(ls "$corpus" | wc -l)
  echo "   ${runs:-?} executions, corpus $inputs inputs, peak RSS ${rss:-?} MB: $result"
  summary="$summary$(printf '%-16s %12s executions %6s inputs  %s' "$name" "${runs:-?}" "$inputs" "$result")
"
done
echo "== summary ($seconds s per target)"
printf '%s' "$summary"
exit $status
