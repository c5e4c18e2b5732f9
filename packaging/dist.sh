#!/usr/bin/env bash
# Builds what an operator downloads, into build/dist/:
#   quillbox_<version>_<arch>.deb              amd64, arm64, armhf
#   quillbox-<version>-linux-<arch>.tar.gz     the same three: static binary,
#                                              man page, README
#   quillbox-<version>-windows-<x64|x86>.zip   quillbox.exe and README.TXT
#
# The static binaries come from the presets' build dirs (build/linux-amd64,
# build/linux-arm64, build/linux-armhf, build/windows, build/windows-x86),
# built here with the preset. The .deb binaries are built apart, in
# build/dist/obj/: a Debian package links the system's C library
# dynamically (so that its security updates reach the program) and says
# which version it needs; the C++ runtime is linked in, so libc6 is the
# only dependency on any release.
#
# Usage: bash packaging/dist.sh   (JOBS=N for the build's parallelism)
# Files are reproducible: times are those of the last commit
# (SOURCE_DATE_EPOCH overrides), owners are root.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

JOBS=${JOBS:-2}
out=build/dist
obj=$out/obj

die() { echo "dist: $*" >&2; exit 1; }

# Everything the builds below need, checked before any of them starts: each
# missing tool or cross compiler is named, all in one line, with the Debian
# packages that hold them. Each entry: a command (or a file, from /), then
# its package.
needs=(
  cmake:cmake ninja:ninja-build g++:g++ /usr/include/xxhash.h:libxxhash-dev
  dpkg-deb:dpkg zip:zip gzip:gzip tar:tar readelf:binutils strip:binutils
  md5sum:coreutils
  aarch64-linux-gnu-g++:g++-aarch64-linux-gnu arm-linux-gnueabihf-g++:g++-arm-linux-gnueabihf
  x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64 i686-w64-mingw32-g++:g++-mingw-w64-i686
)
missing=() packages=()
for need in "${needs[@]}"; do
  what=${need%%:*} package=${need##*:}
  case $what in
    /*) [ -e "$what" ] && continue ;;
    *) command -v "$what" >/dev/null && continue ;;
  esac
  missing+=("$what")
  case " ${packages[*]} " in
    *" $package "*) ;;
    *) packages+=("$package") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] ||
  die "missing ${missing[*]} (Debian, as root: apt-get install ${packages[*]})"

# The version is set once, in CMakeLists.txt; the Debian changelog must
# open with the same one.
version=$(sed -n 's/^[[:space:]]*set(QUILLBOX_VERSION[[:space:]]*"\([^"]*\)".*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die 'CMakeLists.txt sets no QUILLBOX_VERSION "..."'
head -n 1 packaging/debian/changelog | grep -qF "quillbox ($version) " ||
  die "packaging/debian/changelog does not open with version $version"

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
maintainer=$(cat packaging/debian/maintainer)

rm -rf "$out"
mkdir -p "$obj"

# One line per step with its time, for the CI log.
step() {
  local started=$SECONDS
  "$@"
  echo "dist: $* ($((SECONDS - started)) s)"
}

# Builds the program with a preset, in build/<preset>; tests stay out.
build_preset() {
  cmake --preset "$1" -DQUILLBOX_TESTS=OFF >/dev/null
  cmake --build "build/$1" -j "$JOBS" --target quillbox >/dev/null
}

# The stripped program and its man page, installed under $2 from build dir
# $1. The compiler's .comment section goes too: nothing reads it. The man
# page's examples name the program by the build's install prefix: /usr for
# the .deb, /usr/local (README's install line) for the tarball.
stage_install() {
  local strip
  rm -rf "$2"
  cmake --install "$1" --prefix "$2" --strip >/dev/null
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$1/CMakeCache.txt")
  "${strip:-strip}" --remove-section=.comment "$2/bin/quillbox"
}

# Names of the shared libraries a binary needs, one a line.
needed_libraries() {
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

toolchain_of() {
  case $1 in
    amd64) echo "" ;;
    arm64) echo cmake/aarch64-linux-gnu.cmake ;;
    armhf) echo cmake/arm-linux-gnueabihf.cmake ;;
  esac
}

# Sets every time under $1 to the release's, for reproducible archives.
settle_times() {
  find "$1" -exec touch -h -d "@$epoch" {} +
}

deb() {
  local arch=$1 toolchain build root
  toolchain=$(toolchain_of "$arch")
  build=$obj/deb-build-$arch
  cmake -S . -B "$build" -G Ninja ${toolchain:+--toolchain "$toolchain"} \
    -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
    -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc -Wl,-z,relro,-z,now" >/dev/null
  cmake --build "$build" -j "$JOBS" --target quillbox >/dev/null
  stage_install "$build" "$obj/deb-install-$arch"

  local binary=$obj/deb-install-$arch/bin/quillbox lib
  for lib in $(needed_libraries "$binary"); do
    case $lib in
      libc.so.6 | libm.so.6 | ld-linux*) ;;
      *) die "the $arch binary needs $lib, which its Depends does not name" ;;
    esac
  done
  # The newest C library symbol version the binary uses is the least
  # libc6 it can run with.
  local glibc
  glibc=$(readelf -W --dyn-syms "$binary" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' |
          sort -u -V | tail -n 1)
  [ -n "$glibc" ] || die "the $arch binary for the .deb is not linked with the C library"

  root=$obj/deb-root-$arch
  rm -rf "$root"
  mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/quillbox"
  install -m 0755 "$binary" "$root/usr/bin/quillbox"
  gzip -9n <"$obj/deb-install-$arch/share/man/man1/quillbox.1" >"$root/usr/share/man/man1/quillbox.1.gz"
  install -m 0644 packaging/debian/copyright "$root/usr/share/doc/quillbox/copyright"
  sed "s|@MAINTAINER@|$maintainer|" packaging/debian/changelog |
    gzip -9n >"$root/usr/share/doc/quillbox/changelog.gz"
  chmod 0644 "$root/usr/share/man/man1/quillbox.1.gz" "$root/usr/share/doc/quillbox/changelog.gz"

  (cd "$root" && find usr -type f | sort | xargs md5sum) >"$root/DEBIAN/md5sums"
  local size
  size=$(du -s -k "$root/usr" | cut -f1)
  sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
      -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|libc6 (>= $glibc)|" \
      packaging/debian/control.in >"$root/DEBIAN/control"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  find "$root" -type d -exec chmod 0755 {} +
  settle_times "$root"
  SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" \
    "$out/quillbox_${version}_${arch}.deb" >/dev/null
}

tarball() {
  local arch=$1 preset=linux-$1 name dir
  build_preset "$preset"
  name=quillbox-$version-linux-$arch
  dir=$obj/tar/$name
  stage_install "build/$preset" "$obj/tar-install-$arch"
  [ -z "$(needed_libraries "$obj/tar-install-$arch/bin/quillbox")" ] ||
    die "build/$preset/quillbox is not statically linked"
  rm -rf "$dir"
  mkdir -p "$dir"
  install -m 0755 "$obj/tar-install-$arch/bin/quillbox" "$dir/quillbox"
  install -m 0644 "$obj/tar-install-$arch/share/man/man1/quillbox.1" README.md "$dir/"
  install -D -m 0644 docs/report.png "$dir/docs/report.png"
  settle_times "$dir"
  tar -C "$obj/tar" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
}

windows_zip() {
  local flavour=$1 preset note name dir
  case $flavour in
    x64) preset=windows
         note='This is the build for 64-bit Windows.' ;;
    x86) preset=windows-x86
         note='This is the 32-bit build; it runs on 32-bit and 64-bit Windows.' ;;
  esac
  build_preset "$preset"
  name=quillbox-$version-windows-$flavour
  dir=$obj/zip/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  install -m 0644 "build/$preset/quillbox.exe" "$dir/quillbox.exe"
  # What ships reads no test variable: the date and every other test hook
  # belong to the test builds alone.
  if grep -qaF QUILLBOX_TEST "$dir/quillbox.exe"; then
    die "build/$preset/quillbox.exe holds a test variable: $(strings -a "$dir/quillbox.exe" | grep -F QUILLBOX_TEST)"
  fi
  # Windows' own line ends, so that any Windows text viewer shows the lines.
  sed -e "s|@VERSION@|$version|" -e "s|@FLAVOUR@|$flavour|" -e "s|@BUILDNOTE@|$note|" \
      -e 's/$/\r/' packaging/windows/README.TXT >"$dir/README.TXT"
  settle_times "$dir"
  (cd "$obj/zip" && TZ=UTC zip -q -X -r -D "../../$name.zip" "$name")
}

for arch in amd64 arm64 armhf; do
  step deb "$arch"
  step tarball "$arch"
done
step windows_zip x64
step windows_zip x86

rm -rf "$obj"
echo "dist: build/dist/"
(cd "$out" && ls -l)
