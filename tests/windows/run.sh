#!/usr/bin/env bash
# End-to-end cases for the Windows build: quillbox.exe runs under wine, each
# case in a fresh BBS directory, and its exit status, console transcript and
# files are compared byte for byte with what they must be.
#
# Usage: bash tests/windows/run.sh path/to/quillbox.exe
#
# Exit status: 0 when no case failed, 1 when one did, 77 when wine cannot
# run Windows programs on this machine (then no case was run).
#
# The program reads today's date from the system, and nothing fixes the
# clock of a program under the 32-bit wine: the cases that show the date
# take it from the system as well (today_text), either side of midnight.
# The suite (run_suite.sh) checks the reports byte for byte on fixed dates,
# through the driver's clock.
#
# tests/windows/wine.sh picks the wine for the program's machine; each start
# of wine is bounded by QUILLBOX_WINE_SECONDS (default 120), so that a wine
# that hangs fails its case instead of the whole run.
set -uo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 path/to/quillbox.exe" >&2
  exit 2
fi
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
wine_status=0
source "$(dirname "$0")/wine.sh" || wine_status=$?
[ "$wine_status" -eq 0 ] || exit "$wine_status"

# --- helpers ---------------------------------------------------------------

ESC=$'\x1b'

# Lines on standard input, each given CR LF.
crlf() { sed 's/$/\r/'; }

banner() {
  printf '%s\r\n' "Quillbox v1.1b" "" \
    "Counts conference joins and messages left in a BBS callers log," \
    "keeps the running totals and writes the conference activity report." ""
}

new_bbs() {
  bbs=$(mktemp -d "$work/bbs.XXXXXX")
}

# run [--input FILE] ARGUMENTS...: runs the program in $bbs, leaves its
# status in $status and its transcript in $bbs.out, and in $today the date
# the run had, as the report writes it ("MARCH 14, 1992").
run() {
  local input=/dev/null
  if [ "${1-}" = --input ]; then
    input=$2
    shift 2
  fi
  local before
  before=$(today_text)
  (cd "$bbs" && wine "$exe" "$@" <"$input" >"$bbs.out" 2>"$bbs.err")
  status=$?
  today=$(today_text)
  # A run across midnight may have either date: the case takes the one in
  # the file it checks (same_day).
  yesterday=$before
}

today_text() { LC_ALL=C date +'%B %-d, %Y' | tr 'a-z' 'A-Z'; }

# same_day FILE: $today, or the date before midnight when FILE holds that.
same_day() {
  if [ "$yesterday" != "$today" ] && grep -qaF "$yesterday" "$1" 2>/dev/null; then
    today=$yesterday
  fi
}

why=""
fail() { why+="    $*"$'\n'; }

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

# expect_bytes WHAT ACTUAL_FILE EXPECTED_FILE
expect_bytes() {
  if [ ! -f "$2" ]; then
    fail "$1: missing"
  elif ! cmp -s "$2" "$3"; then
    fail "$1 differs; expected, then actual:"
    why+="$(od -c "$3" | head -40)"$'\n'"    ---"$'\n'"$(od -c "$2" | head -40)"$'\n'
  fi
}

# The transcript against $bbs.expected, which the case has written.
expect_transcript() {
  expect_bytes "transcript" "$bbs.out" "$bbs.expected"
}

expect_in_transcript() {
  grep -qaF -- "$1" "$bbs.out" || fail "transcript lacks: $1"
}

expect_absent() {
  [ ! -e "$bbs/$1" ] || fail "$1 exists, but must not"
}

# The console lines of a normal run for the callers log named $1 (and $2 on
# the disk, when its letters differ), from the step 1 headline to the end.
steps_of_normal_run() {
  local on_disk=${2:-$1}
  printf '%s\r\n' \
    "  1. Scanning ($1) for conference activity." \
    "  2. Reading (QUILLBOX.DAT) for stored information." \
    "  3. Writing Updated Information to (QUILLBOX.DAT)." \
    "  4. Writing output file (QUILLBOX.TXT) & (QUILLBOX.ANS)." \
    "  5. You should now delete ($on_disk) to prevent this information" \
    "     from being re-calculated next time you run QUILLBOX!" \
    "" \
    "Program Completed!"
}

# --- cases ------------------------------------------------------------------

case_usage() {
  new_bbs
  run
  expect_status 64
  {
    banner
    printf '%s\r\n' "You must specify the name of the callers log on the command line!"
    printf '%s\r\n' "For example: QUILLBOX CALLER1"
  } >"$bbs.expected"
  expect_transcript
  [ -z "$(ls -A "$bbs")" ] || fail "files appeared: $(ls -A "$bbs")"
}

case_missing_log() {
  new_bbs
  run caller9
  expect_status 66
  {
    banner
    printf 'File (CALLER9) not found!\r\n'
    printf 'It was looked for in the directory (%s).\r\n' "$(winepath -w "$bbs" 2>/dev/null | tr -d '\r')"
  } >"$bbs.expected"
  expect_transcript
}

# On a console (wine makes one of a terminal) the colours come as sequences
# and end with a reset; with NO_COLOR not empty there are none. What reaches the
# terminal is wine's drawing of its console, so only the colours are checked.
case_console_colours() {
  new_bbs
  (cd "$bbs" && script -qec "timeout -k 10 $wine_seconds $loader '$exe'" /dev/null </dev/null >"$bbs.out" 2>&1)
  expect_in_transcript "${ESC}[92;40mQuillbox v1.1b"
  expect_in_transcript "${ESC}[97;40m"
  expect_in_transcript "${ESC}[0m"
  # Set but empty, NO_COLOR asks for nothing.
  (cd "$bbs" && NO_COLOR= script -qec "timeout -k 10 $wine_seconds $loader '$exe'" /dev/null </dev/null >"$bbs.empty" 2>&1)
  grep -qaF "${ESC}[92;40mQuillbox v1.1b" "$bbs.empty" || fail "NO_COLOR empty: no colours"
  (cd "$bbs" && NO_COLOR=1 script -qec "timeout -k 10 $wine_seconds $loader '$exe'" /dev/null </dev/null >"$bbs.plain" 2>&1)
  grep -qaF "Quillbox v1.1b" "$bbs.plain" || fail "NO_COLOR: no transcript"
  ! grep -qaF "${ESC}[9" "$bbs.plain" || fail "NO_COLOR: colour sequences written"
}

# The file probe: what counts as the callers log. Each line: the name given,
# found or missing, and what the directory holds (made by probe_setup).
probe_setup() {
  printf 'x\r\n' >"$bbs/Caller1"
  printf 'x\r\n' >"$bbs/RO.LOG" && chmod 444 "$bbs/RO.LOG"
  printf 'x\r\n' >"$bbs/.HIDDEN"
  printf 'x\r\n' >"$bbs/SYS.LOG"
  (cd "$bbs" && wine cmd /c attrib +s +h SYS.LOG >/dev/null 2>&1)
  mkdir -p "$bbs/LOGDIR" "$bbs/X.LOG" "$bbs/Logs"
  printf 'x\r\n' >"$bbs/Logs/night.log"
}

case_probe() {
  new_bbs
  probe_setup
  local absolute
  absolute=$(winepath -w "$bbs/Caller1" 2>/dev/null | tr 'a-z' 'A-Z')
  local name expected
  while read -r name expected; do
    [ "$name" = "@ABSOLUTE" ] && name=$absolute
    run "$name"
    local shown
    shown=$(printf '%s' "$name" | tr 'a-z' 'A-Z')
    if [ "$expected" = found ]; then
      expect_in_transcript "  1. Scanning ($shown) for conference activity."
      ! grep -qaF "File ($shown) not found!" "$bbs.out" || fail "$name: not found"
    else
      expect_in_transcript "File ($shown) not found!"
      [ "$status" -eq 66 ] || fail "$name: exit status $status, expected 66"
    fi
  done <<'EOF'
caller1 found
CALLER1 found
RO.LOG found
.hidden found
SYS.LOG found
CALL* found
C?LLER1 found
LOGS\NIGHT.LOG found
logs/night.log found
@ABSOLUTE found
LOGDIR missing
X.* missing
L* missing
NOPE\CALLER1 missing
NUL missing
CON missing
missing missing
EOF
}

# A normal run on a store: the log's conferences first, with their totals,
# then the other stored ones as they were.
case_normal_run() {
  new_bbs
  crlf >"$bbs/QUILLBOX.DAT" <<'EOF'
Harbor Light
JANUARY 5, 1992
SALES (2)
 5
 2
TECH (3)
 1
 1
GAMES (4)
 0
 4
EOF
  crlf >"$bbs/caller1" <<'EOF'
 Games (4) conference joined
Message left: Games (4) to all
CHAT (5) CONFERENCE JOINED
chat (5) conference joined
EOF
  run Caller1
  expect_status 0
  { banner; steps_of_normal_run CALLER1 caller1; } >"$bbs.expected"
  expect_transcript
  crlf >"$bbs.dat" <<'EOF'
Harbor Light
JANUARY 5, 1992
GAMES (4)
 1
 5
CHAT (5)
 2
 0
SALES (2)
 5
 2
TECH (3)
 1
 1
EOF
  expect_bytes "QUILLBOX.DAT" "$bbs/QUILLBOX.DAT" "$bbs.dat"
  local left
  left=$(cd "$bbs" && ls -A | grep -i '\.tmp$')
  [ -z "$left" ] || fail "temporary files left behind: $left"
}

# Two runs at once on one BBS directory: the second waits while the first
# holds the store (here: at its first question), then counts its own log
# into the store the first one wrote.
case_second_run_waits_for_the_first() {
  new_bbs
  write_cnames "$bbs/CNAMES"
  printf 'SALES (1) CONFERENCE JOINED\r\n' >"$bbs/CALLER1"
  printf 'SALES (1) CONFERENCE JOINED\r\nMESSAGE LEFT: TECH TALK (3) TO ALL\r\n' >"$bbs/CALLER2"
  mkfifo "$bbs.keys"
  (cd "$bbs" && wine "$exe" CALLER1 <"$bbs.keys" >"$bbs.first" 2>&1) &
  local first=$!
  exec 7>"$bbs.keys"
  local i
  for i in $(seq 200); do
    grep -qaF "What is the name of your BBS?" "$bbs.first" && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  grep -qaF "What is the name of your BBS?" "$bbs.first" || fail "the first run never asked"
  (cd "$bbs" && wine "$exe" CALLER2 </dev/null >"$bbs.out" 2>&1) &
  local second=$!
  sleep 2
  kill -0 "$second" 2>/dev/null || fail "the second run did not wait for the first"
  # In a subshell: should the first run have gone, SIGPIPE ends only that.
  (printf 'Harbor Light\r\n\r\n' >&7) 2>/dev/null
  exec 7>&-
  local first_status=0 second_status=0
  wait "$first" || first_status=$?
  wait "$second" || second_status=$?
  [ "$first_status" -eq 0 ] || fail "the first run ended with $first_status"
  status=$second_status
  expect_status 0
  expect_in_transcript "  2. Reading (QUILLBOX.DAT) for stored information."
  tail -n +3 "$bbs/QUILLBOX.DAT" >"$bbs.totals" 2>/dev/null
  printf '%s\r\n' "SALES (1)" " 2" " 0" "TECH TALK (3)" " 0" " 1" >"$bbs.totals-expected"
  expect_bytes "QUILLBOX.DAT after both runs" "$bbs.totals" "$bbs.totals-expected"
}

worked_example_store() {
  crlf <<'EOF'
Harbor Light
JANUARY 5, 1992
MAIN BOARD (0)
 25
 140
PROGRAMMERS (1)
 12
 31
ASTRONOMY (2)
 7
 0
EOF
}

# The report of the worked example from a store that an empty callers log
# leaves as it is, through today's date: its line is checked apart, centred
# as the program centres it (the suite checks the centring on fixed dates).
case_report_worked_example() {
  new_bbs
  worked_example_store >"$bbs/QUILLBOX.DAT"
  worked_example_store >"$bbs.dat"
  : >"$bbs/CALLER1"
  run CALLER1
  expect_status 0
  { banner; steps_of_normal_run CALLER1; } >"$bbs.expected"
  expect_transcript
  expect_bytes "QUILLBOX.DAT" "$bbs/QUILLBOX.DAT" "$bbs.dat"
  crlf >"$bbs.txt" <<'EOF'

@X09                  CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT
@PERIOD@


                                             @X0ENUMBER OF  @X0ATIMES
                  @X0BCONFERENCE NAME (NUMBER)   @X0EMSGS LEFT  @X0AJOINED
                  @X09-------------------------  ---------  ------
                  @X0BASTRONOMY (2)              @X0E0          @X0A7
                  @X0BMAIN BOARD (0)             @X0E140        @X0A25
                  @X0BPROGRAMMERS (1)            @X0E31         @X0A12

EOF
  sed "s/\^\[/$ESC/g" <<'EOF' | crlf >"$bbs.ans"

^[[34;1m                  CONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT
@PERIOD@


                                             ^[[33mNUMBER OF  ^[[32mTIMES
                  ^[[36mCONFERENCE NAME (NUMBER)   ^[[33mMSGS LEFT  ^[[32mJOINED
                  ^[[34m-------------------------  ---------  ------
                  ^[[36mASTRONOMY (2)              ^[[33m0          ^[[32m7
                  ^[[36mMAIN BOARD (0)             ^[[33m140        ^[[32m25
                  ^[[36mPROGRAMMERS (1)            ^[[33m31         ^[[32m12
^[[0m
EOF
  same_day "$bbs/QUILLBOX.TXT"
  expect_period "$bbs/QUILLBOX.TXT" "@X09" "$bbs.txt"
  expect_period "$bbs/QUILLBOX.ANS" "${ESC}[34m" "$bbs.ans"
  expect_bytes "QUILLBOX.TXT" "$bbs/QUILLBOX.TXT" "$bbs.txt"
  expect_bytes "QUILLBOX.ANS" "$bbs/QUILLBOX.ANS" "$bbs.ans"
}

# expect_period REPORT CODE EXPECTED: the report's third line is CODE, blanks
# and "JANUARY 5, 1992  THROUGH  <today>"; that line then stands for @PERIOD@
# in EXPECTED.
expect_period() {
  local line
  line=$(sed -n 3p "$1" 2>/dev/null | tr -d '\r')
  local text="JANUARY 5, 1992  THROUGH  $today"
  case $line in
    "$2"*) ;;
    *) fail "$(basename "$1"): the period line does not begin with its colour code: $line" ;;
  esac
  local rest=${line#"$2"}
  [ "${rest#"${rest%%[! ]*}"}" = "$text" ] || fail "$(basename "$1"): period line '$line', expected '$text'"
  # Centred on 80 columns: half the room left, a half going to the even count.
  local room=$((80 - ${#text})) blanks
  blanks=$((room / 2))
  [ $((room % 2)) -eq 1 ] && [ $((blanks % 2)) -eq 1 ] && blanks=$((blanks + 1))
  [ $((${#rest} - ${#text})) -eq "$blanks" ] || fail "$(basename "$1"): the period is not centred: $line"
  awk -v line="$line" '$0 == "@PERIOD@\r" { print line "\r"; next } { print }' "$3" >"$3.period" &&
    mv "$3.period" "$3"
}

# CNAMES of four records: Main Board (skipped), Sales, a blank one, Tech Talk.
write_cnames() {
  local name i
  for name in "Main Board" "Sales" "" "Tech Talk"; do
    printf '%s\r\n' "$name"
    for i in $(seq 32); do printf 'x%s\r\n' "$i"; done
  done >"$1"
}

first_run_log() {
  crlf >"$bbs/CALLER1" <<'EOF'
SALES (1) CONFERENCE JOINED
MESSAGE LEFT: TECH TALK (3) TO ALL
GAMES (7) CONFERENCE JOINED
EOF
}

first_run_store() {
  crlf <<EOF
Harbor Light
$today
SALES (1)
 1
 0
TECH TALK (3)
 0
 1
GAMES (7)
 1
 0
EOF
}

# $1: the answer to the CNAMES question; the answers end in CR LF, as a file
# made on Windows has them.
first_run_with_answer() {
  printf 'Harbor Light\r\n%s\r\n' "$1" >"$bbs.in"
  run --input "$bbs.in" CALLER1
  expect_status 0
  expect_in_transcript "  2. File (QUILLBOX.DAT) not found, creating new one!"
  expect_in_transcript "     What is the name of your BBS? "
  expect_in_transcript "     Enter Drive & Path Only for CNAMES file (Enter)=CurrentDir? "
  expect_in_transcript "Program Completed!"
  same_day "$bbs/QUILLBOX.DAT"
  first_run_store >"$bbs.dat"
  expect_bytes "QUILLBOX.DAT" "$bbs/QUILLBOX.DAT" "$bbs.dat"
  head -2 "$bbs/QUILLBOX.TXT" 2>/dev/null | tail -1 >"$bbs.title"
  printf '@X09%18sCONFERENCE ACTIVITY REPORT FOR HARBOR LIGHT\r\n' "" >"$bbs.title-expected"
  expect_bytes "report title" "$bbs.title" "$bbs.title-expected"
}

case_first_run_cnames_in_subdirectory() {
  new_bbs
  mkdir "$bbs/BBS"
  write_cnames "$bbs/BBS/CNAMES"
  first_run_log
  first_run_with_answer "bbs"
}

case_first_run_cnames_by_drive_path() {
  new_bbs
  mkdir "$bbs/Conf"
  write_cnames "$bbs/Conf/cnames"
  first_run_log
  first_run_with_answer "$(winepath -w "$bbs/Conf")\\"
}

case_first_run_cnames_missing() {
  new_bbs
  first_run_log
  printf 'Harbor Light\r\nNOPE\r\n' >"$bbs.in"
  run --input "$bbs.in" CALLER1
  expect_status 66
  expect_in_transcript "     File (NOPE\\CNAMES) not found, program aborting!"
  expect_absent QUILLBOX.DAT
  expect_absent QUILLBOX.TXT
  expect_absent QUILLBOX.ANS
}

# Names outside the ANSI code page, on the command line (a wildcard too) and
# in an answer, reach the file system whole: the manifest makes UTF-8 the
# program's code page.
case_names_outside_the_ansi_code_page() {
  new_bbs
  local dir="BBS Доска"
  mkdir "$bbs/$dir"
  write_cnames "$bbs/$dir/CNAMES"
  printf 'SALES (1) CONFERENCE JOINED\r\n' >"$bbs/$dir/NODE_Ж.LOG"
  printf 'Harbor Light\r\n%s\r\n' "$dir" >"$bbs.in"
  run --input "$bbs.in" "$dir\\NODE_*.LOG"
  expect_status 0
  expect_in_transcript "  1. Scanning ($dir\\NODE_*.LOG) for conference activity."
  expect_in_transcript "Program Completed!"
  sed -n 3p "$bbs/QUILLBOX.DAT" 2>/dev/null >"$bbs.first"
  printf 'SALES (1)\r\n' >"$bbs.first-expected"
  expect_bytes "the first conference of QUILLBOX.DAT" "$bbs.first" "$bbs.first-expected"
}

case_malformed_store() {
  new_bbs
  printf 'Harbor Light\r\nJANUARY 5, 1992\r\nSALES (2)\r\n 5\r\n' >"$bbs/QUILLBOX.DAT"
  cp "$bbs/QUILLBOX.DAT" "$bbs.dat"
  : >"$bbs/CALLER1"
  run CALLER1
  expect_status 65
  expect_in_transcript "Input past end of file"
  expect_bytes "QUILLBOX.DAT (unchanged)" "$bbs/QUILLBOX.DAT" "$bbs.dat"
  expect_absent QUILLBOX.TXT
}

# --- the run ----------------------------------------------------------------

passed=0 failed=0

# check NAME
check() {
  local name=$1
  why=""
  "case_$name"
  if [ -z "$why" ]; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    printf '%s' "$why"
    failed=$((failed + 1))
  fi
}

echo "wine: $("$loader" --version 2>/dev/null) ($WINEARCH), running $exe"
check usage
check missing_log
check console_colours
check probe
check normal_run
check report_worked_example
check first_run_cnames_in_subdirectory
check first_run_cnames_by_drive_path
check first_run_cnames_missing
check second_run_waits_for_the_first
check malformed_store
check names_outside_the_ansi_code_page
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
