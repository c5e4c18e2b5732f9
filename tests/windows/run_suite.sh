#!/usr/bin/env bash
# The GoogleTest suite built for Windows (the windows-test and
# windows-x86-test presets), run under wine as one process, without what
# tests/windows/left_out.txt leaves out by name.
#
# Usage: bash tests/windows/run_suite.sh path/to/quillbox_tests.exe [gtest options]
#
# Exit status: 0 when every test passed, 1 when one failed, 77 when wine
# cannot run Windows programs on this machine (then nothing was run).
set -uo pipefail

if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 path/to/quillbox_tests.exe [gtest options]" >&2
  exit 2
fi
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
here=$(dirname "$0")
wine_status=0
source "$here/wine.sh" || wine_status=$?
[ "$wine_status" -eq 0 ] || exit "$wine_status"
# The whole suite in one start of wine: allow it longer than one case.
wine_seconds=${QUILLBOX_WINE_SECONDS:-900}

left_out=$(sed -n 's/^test  *\([^ ]*\).*/\1/p' "$here/left_out.txt" | paste -sd: -)
echo "wine: $("$loader" --version 2>/dev/null) ($WINEARCH), running $exe"
# The tests' temporary directories go under the scratch directory.
export TMP TEMP
TMP=$(winepath -w "$work" 2>/dev/null | tr -d '\r')
TEMP=$TMP
cd "$work" && wine "$exe" --gtest_filter="-$left_out" --gtest_brief=1 "$@" | tr -d '\r'
