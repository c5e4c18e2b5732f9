#!/usr/bin/env bash
# Runs a reference build and other builds of the program on the same BBS
# directories and checks that each leaves the same bytes: exit status,
# console transcript, QUILLBOX.DAT, QUILLBOX.TXT and QUILLBOX.ANS (not
# QUILLBOX.MRK, which names the log by its file: device and inode).
#
# Usage: bash tests/cross/same_bytes.sh REFERENCE PROGRAM...
# Each argument is a command that runs one build (a binary, or a script that
# starts one under an emulator). The date is fixed with faketime (Debian's
# faketime package), so that the reports carry the same one.
#
# The logs: the example BBS's two nights, a generated busy month, and
# adversarial ones (NULs, Ctrl-Z, bare CRs, lines of megabytes, names of
# every length, random bytes, LF line ends). Exit status 0 when every program
# matched the reference on every log, 1 otherwise.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 REFERENCE PROGRAM..." >&2
  exit 2
fi
if ! command -v faketime >/dev/null 2>&1 || ! command -v python3 >/dev/null 2>&1; then
  echo "same_bytes: needs faketime and python3 (Debian packages faketime, python3)" >&2
  exit 1
fi
# faketime keeps a named semaphore and a shared memory object for each run
# in /dev/shm and removes them when the run ends; a run that is killed, or a
# process that execs with libfaketime preloaded (as the emulated builds' tests
# do), leaves them behind, and a later faketime that gets the same process
# number then fails ("sem_open: File exists") before it runs anything. Those
# of processes that are gone are removed first.
for leftover in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
  [ -e "$leftover" ] && [ ! -d "/proc/${leftover##*_}" ] && rm -f "$leftover"
done
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
reference=$(absolute "$1")
shift
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillbox-same-bytes.XXXXXX")
trap '[ -n "${QUILLBOX_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# --- the BBS directories: $work/cases/NAME/{bbs/,args,keys} -------------------

new_case() {
  case_dir=$work/cases/$1
  mkdir -p "$case_dir/bbs"
  printf '%s\n' "${@:2}" >"$case_dir/args"
  : >"$case_dir/keys"
}


# The example BBS, first night (a first run answering both questions).
new_case example-first CALLER1
cp "$source_dir"/examples/bbs/* "$case_dir/bbs/"
printf 'Lantern Cove BBS\n\n' >"$case_dir/keys"

# The second night, on the store the first night left (made by the reference).
new_case example-second CALLER2
cp "$source_dir/examples/CALLER2" "$case_dir/bbs/"
(cd "$case_dir/bbs" && cp "$source_dir"/examples/bbs/* . &&
  printf 'Lantern Cove BBS\n\n' | faketime '1992-03-14 12:00:00' "$reference" CALLER1 \
    >/dev/null 2>&1 && rm -f CALLER1 QUILLBOX.TXT QUILLBOX.ANS) ||
  { echo "same_bytes: the reference's first night failed" >&2; exit 1; }

python3 - "$work/cases" <<'EOF'
import os, random, sys

cases = sys.argv[1]
rng = random.Random(1992)

def case(name, log, store=None, log_name="CALLER1", keys=b"", extra=None):
    bbs = os.path.join(cases, name, "bbs")
    os.makedirs(bbs, exist_ok=True)
    with open(os.path.join(bbs, log_name), "wb") as f:
        f.write(log)
    if store is not None:
        with open(os.path.join(bbs, "QUILLBOX.DAT"), "wb") as f:
            f.write(store)
    for file_name, data in (extra or {}).items():
        with open(os.path.join(bbs, file_name), "wb") as f:
            f.write(data)
    with open(os.path.join(cases, name, "args"), "w") as f:
        f.write(log_name + "\n")
    with open(os.path.join(cases, name, "keys"), "wb") as f:
        f.write(keys)

def crlf(lines):
    return b"".join(l + b"\r\n" for l in lines)

def store(triples):
    lines = [b"Harbor Light", b"JANUARY 5, 1992"]
    for name, joined, left in triples:
        lines += [name, b" %d" % joined, b" %d" % left]
    return crlf(lines)

names = [b"Main Board", b"Starwatch", b"Tide Tables", b"Ham Radio", b"Sysop Corner",
         b"Night Owls", b"X", b"A" * 24, b"Kitchen Table", b"Trading Post"]

def event(rng):
    n = rng.randrange(len(names))
    name = names[n]
    if rng.random() < 0.3:
        name = name.lower()
    if rng.random() < 0.5:
        return b"%s (%d) conference joined" % (name, n)
    return b"Message left: %s (%d) to all" % (name, n)

# A busy month: many callers, events among other log lines.
month = []
for i in range(60000):
    r = rng.random()
    if r < 0.45:
        month.append(event(rng))
    elif r < 0.6:
        month.append(b"  Downloaded: FILE%04d.ZIP (Z)" % rng.randrange(9999))
    else:
        month.append(b"Caller %d logged on at %02d:%02d" % (i, rng.randrange(24), rng.randrange(60)))
case("generated-month", crlf(month), store([(b"MAIN BOARD (0)", 25, 140), (b"OLD (99)", 1, 2)]))

# More conferences than the report sorts in one screen, numbers of all widths.
wide = [b"CONF%d (%d) CONFERENCE JOINED" % (n, n) for n in rng.sample(range(100000), 3000)]
wide += [b"MESSAGE LEFT: CONF%d (%d) TO ALL" % (n, n) for n in range(0, 3000, 7)]
case("generated-wide", crlf(wide), store([]))

# NULs, Ctrl-Z in a line and at the end, bare CRs, trailing blanks.
tricky = crlf([event(rng) for _ in range(200)])
tricky = tricky.replace(b"(3)", b"(3)\0\0", 5) + b"SALES (1) CONFERENCE JOINED\rTECH (2) CONFERENCE JOINED\r"
tricky += b"Message left: Night\x1aOwls (5) to all\r\n" + crlf([event(rng) for _ in range(50)]) + b"\x1a"
case("adversarial-control", tricky, store([(b"SALES (1)", 2147483000, 5)]))

# Lines of megabytes between events, and one at the very end without a line end.
long = crlf([event(rng), b"x" * (3 << 20), event(rng), b"(" * (5 << 20) + b"7) conference joined",
             event(rng)]) + b"y" * (1 << 20)
case("adversarial-long-lines", long, store([]))

# Random bytes, with CR LF sprinkled in.
noise = bytearray(rng.getrandbits(8) for _ in range(1 << 20))
for i in range(0, len(noise), 97):
    noise[i:i + 2] = b"\r\n"
case("adversarial-random", bytes(noise), store([(b"MAIN BOARD (0)", 1, 1)]))

# A log with LF line ends and no CR.
case("adversarial-lf-only", b"SALES (1) conference joined\nTECH (2) conference joined\n", store([]))

# A malformed store: the run stops and says where.
case("adversarial-bad-store", crlf([event(rng)]), crlf([b"Harbor Light", b"JANUARY 5, 1992",
                                                         b"SALES (1)", b" 5"]))

# A first run whose CNAMES has names of every length and a blank record.
cnames = b""
for n in range(40):
    cnames += crlf([b"N" * n] + [b""] * 32)
case("adversarial-first-run", crlf([b"%s (%d) conference joined" % (b"N" * n, n) for n in range(40)]),
     keys=b"Harbor Light\r\n\r\n", extra={"CNAMES": cnames})
EOF

# --- the runs -----------------------------------------------------------------

# run PROGRAM CASE OUT: the program in a copy of the case's BBS directory,
# always at the same path, since a first run names the directory it creates
# QUILLBOX.DAT in; the directory is then moved to OUT.
run() {
  local program=$1 case_dir=$2 out=$3 here=$work/run
  rm -rf "$out" "$here"
  cp -r "$case_dir/bbs" "$here"
  local args
  mapfile -t args <"$case_dir/args"
  local status=0
  (cd "$here" && NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1 faketime '1992-03-14 12:00:00' \
    "$program" "${args[@]}" <"$case_dir/keys" >"$out.console" 2>/dev/null) || status=$?
  echo "$status" >"$out.status"
  mv "$here" "$out"
}

failed=0
cases=$(ls "$work/cases")
for case_name in $cases; do
  run "$reference" "$work/cases/$case_name" "$work/ref-$case_name"
done
for program in "$@"; do
  program=$(absolute "$program")
  same=0 total=0
  for case_name in $cases; do
    total=$((total + 1))
    ref=$work/ref-$case_name out=$work/out-$case_name
    run "$program" "$work/cases/$case_name" "$out"
    if cmp -s "$ref.status" "$out.status" && cmp -s "$ref.console" "$out.console" &&
      diff -r -x QUILLBOX.MRK "$ref" "$out" >/dev/null; then
      same=$((same + 1))
    else
      failed=1
      echo "DIFFERS $case_name: $program" >&2
      echo "exit status: $(cat "$ref.status") from the reference, $(cat "$out.status") from $program" >&2
      cmp "$ref.console" "$out.console" >&2
      diff -r -x QUILLBOX.MRK "$ref" "$out" >&2 | head -5
    fi
  done
  echo "same bytes: $same of $total logs: $program"
done
exit "$failed"
