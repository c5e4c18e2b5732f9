# Sourced by the Windows scripts (run.sh, run_suite.sh) with $exe set to the
# absolute path of a Windows program: picks the wine for its machine, makes
# the prefix once beside it, starts one wine server for all the runs, and
# defines wine() (bounded by QUILLBOX_WINE_SECONDS, default 120) and $work, a
# scratch directory removed at exit. Returns 1 when a tool is missing (saying
# what to install) and 77 when wine is installed but cannot run Windows
# programs here.
#
# A 64-bit program runs under wine64 in a 64-bit prefix, a 32-bit one under
# the 32-bit wine (Debian's wine32:i386) in a 32-bit prefix of its own.

build=$(dirname "$exe")

# The machine field of the program's PE header: 8664 for x86-64, 014c for x86.
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$exe" | tr -d ' ')
# wine's own loaders where Debian puts them: `wine` would start even a 64-bit
# program through the 32-bit loader once the 32-bit wine is installed.
case $machine in
  8664) export WINEARCH=win64; loader=/usr/lib/wine/wine64 ;;
  014c) export WINEARCH=win32; loader=/usr/lib/wine/wine ;;
  *) echo "$exe: not a Windows program for x86-64 or x86 (machine $machine)" >&2; return 2 ;;
esac
# The 64-bit wine may be installed without the 32-bit one: then the 32-bit
# program cannot run, and that is a tool missing, not a wine that fails.
if [ ! -x "$loader" ] && [ "$WINEARCH" = win64 ]; then loader=wine; fi
export WINELOADER=$loader
export WINEPREFIX=${QUILLBOX_WINEPREFIX:-$build/wineprefix}
wine_seconds=${QUILLBOX_WINE_SECONDS:-120}
wine() { timeout -k 10 "$wine_seconds" "$loader" "$@"; }
winepath() { wine winepath.exe "$@"; }
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine to install
unset DISPLAY NO_COLOR

# A missing tool is a failure that says what to install; 77 is kept for a
# machine where wine is installed but cannot run Windows programs.
missing=""
if ! [ -x "$loader" ] && ! command -v "$loader" >/dev/null 2>&1; then
  case $WINEARCH in
    win32) missing="$missing wine32:i386" ;;
    *) missing="$missing wine wine64" ;;
  esac
fi
command -v script >/dev/null 2>&1 || missing="$missing bsdutils"
command -v timeout >/dev/null 2>&1 || missing="$missing coreutils"
if [ -n "$missing" ]; then
  echo "The Windows cases need:$missing (apt-get install$missing; for wine32:i386 first" \
    "dpkg --add-architecture i386 && apt-get update)" >&2
  return 1
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: creating the prefix $WINEPREFIX (once)"
  wine wineboot.exe -i >/dev/null 2>&1
fi
# One server for all the runs; without it every run would start its own.
wineserver -p >/dev/null 2>&1
work=$(mktemp -d "$build/wine-cases.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
if [ "$(wine cmd /c echo ready 2>/dev/null | tr -d '\r')" != "ready" ]; then
  echo "wine: installed, but it cannot run Windows programs on this machine" >&2
  return 77
fi
