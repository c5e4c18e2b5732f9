#!/bin/sh
# Runs QUILLBOX on the example BBS as an operator would: a first run on the
# first night's callers log (answering the two questions: the BBS's name, and
# Enter for CNAMES in the current directory), then a second run on the next
# night's log, then shows the coloured report QUILLBOX.ANS.
#
# Usage: sh examples/demo.sh path/to/quillbox
# Works in a scratch directory; the example files are not changed.
set -eu

binary=${1:?usage: demo.sh path/to/quillbox}
case $binary in
  /*) ;;
  *) binary=$(pwd)/$binary ;;
esac
examples=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
cp "$examples"/bbs/* "$scratch"/
cd "$scratch"

echo "=== First night: quillbox CALLER1 (first run, two answers piped in)"
printf 'Lantern Cove BBS\n\n' | "$binary" CALLER1
rm CALLER1

echo
echo "=== Second night: quillbox CALLER2"
cp "$examples"/CALLER2 .
"$binary" CALLER2 </dev/null
rm CALLER2

echo
echo "=== QUILLBOX.ANS"
cat QUILLBOX.ANS
