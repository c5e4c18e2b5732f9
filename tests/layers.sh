#!/usr/bin/env bash
# Each folder of src/ includes only the folders its rules may lean on, so
# that a rule stays in the room that owns it:
#   platform  the thin layer over the OS: itself, and the letter case rule
#             (common/letter_case.h), which leans on nothing
#   common    the small shared types: platform
#   toolkit   the emulated DOS toolkit: common, platform
#   store     the store's files: common, platform, toolkit
#   scan      the callers log's scan: common, platform, and the store's one
#             rule of which name may be stored (store/store_line.h)
#   report    the report's rows and files: common, platform, toolkit
#   driver    the run: every folder
# The console and the keyboard are the driver's alone: no other folder but
# platform (which gives them) includes platform/console.h, platform/terminal.h,
# <iostream> or <istream>; a dialogue with the operator belongs to the run.
# Conference names are found by the one name index (common/chunk_tallies.h):
# no other folder hashes a string to build a table of its own.
# Prints every include that breaks this and fails; usage: layers.sh SOURCE_DIR
set -euo pipefail
src="${1:?usage: layers.sh SOURCE_DIR}/src"

declare -A may=(
  [platform]="platform/ common/letter_case.h"
  [common]="common/ platform/"
  [toolkit]="toolkit/ common/ platform/"
  [store]="store/ common/ platform/ toolkit/"
  [scan]="scan/ common/ platform/ store/store_line.h"
  [report]="report/ common/ platform/ toolkit/"
)

broken=0
for room in "${!may[@]}"; do
  [ -d "$src/$room" ] || { echo "no folder src/$room" >&2; broken=1; continue; }
  while IFS=: read -r file _ header; do
    header=${header#*\"}
    header=${header%%\"*}
    ok=0
    for allowed in ${may[$room]}; do
      case $header in "$allowed"*) ok=1 ;; esac
    done
    if [ "$ok" = 0 ]; then
      echo "src/$room/${file#"$src/$room/"} includes \"$header\", which $room/ may not lean on" >&2
      broken=1
    fi
  done < <(grep -rnE '^#include "[a-z_]+/' "$src/$room" || true)
done
for room in "${!may[@]}"; do
  [ "$room" = platform ] && continue
  while IFS=: read -r file _ line; do
    echo "src/$room/${file#"$src/$room/"} talks to the operator (${line}): only the driver does" >&2
    broken=1
  done < <(grep -rnE '^#include ("platform/(console|terminal)\.h"|<(iostream|istream)>)' "$src/$room" || true)
done
while IFS=: read -r file _ _; do
  echo "${file#"$src/"} hashes strings for a name table of its own: use common/tallies.h" >&2
  broken=1
done < <(grep -rnE 'std::hash<std::(string|string_view)>' "$src" --exclude-dir=common || true)
exit "$broken"
