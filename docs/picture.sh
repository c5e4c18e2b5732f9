#!/bin/sh
# Makes docs/report.png, the picture of the report in README: the example
# BBS's QUILLBOX.ANS after examples/demo.sh's two nights, as a caller's
# terminal shows it (CP437 font, 80 columns), rendered by ansilove. The date
# is held at 14 March 1992 with faketime, so that the picture changes only
# when the report does.
#
# Usage: sh docs/picture.sh path/to/quillbox
set -eu
export LC_ALL=C

binary=${1:?usage: picture.sh path/to/quillbox}
for tool in ansilove faketime; do
  command -v "$tool" >/dev/null || {
    echo "picture.sh: $tool is missing (Debian: apt-get install ansilove faketime)" >&2
    exit 1
  }
done
docs=$(cd "$(dirname "$0")" && pwd)
examples=$docs/../examples

work=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-picture.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The demo ends by printing QUILLBOX.ANS after a line of its own.
faketime -f '1992-03-14 21:00:00' sh "$examples/demo.sh" "$binary" >"$work/demo.out"
sed -n '/^=== QUILLBOX.ANS$/,$p' "$work/demo.out" | sed 1d >"$work/QUILLBOX.ANS"
grep -q 'CONFERENCE ACTIVITY REPORT' "$work/QUILLBOX.ANS" || {
  echo "picture.sh: the demo printed no report" >&2
  exit 1
}
ansilove -q -o "$work/report.png" "$work/QUILLBOX.ANS"
mv "$work/report.png" "$docs/report.png"
echo "docs/report.png"
