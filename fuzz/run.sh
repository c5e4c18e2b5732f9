#!/bin/sh
# Runs every fuzz target in BUILD_DIR for SECONDS each, with its seed corpus
# (fuzz/corpus/<target>) copied to a scratch corpus under the build directory.
set -eu
build=$1
seconds=${2:-60}
here=$(dirname "$0")
status=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  if [ -d "$here/corpus/$name" ]; then cp -n "$here/corpus/$name"/* "$corpus"/ 2>/dev/null || true; fi
  echo "== $name: $seconds s"
  if ! "$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "$corpus" 2>"$build/$name.log"; then
    echo "$name FAILED: see $build/$name.log"
    tail -n 30 "$build/$name.log"
    status=1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/$name.log" | sed 's/^/   /'
done
exit $status
