# Thin wrapper over CMake. `make` builds build/quillbox; `make test` builds
# everything with AddressSanitizer and UBSan and runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build test demo bench clean install uninstall windows test-windows windows-x86 cross

all: build

build:
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build build -j $(JOBS)

test:
	cmake --preset test >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

# The same suite as CI runs it: warnings are errors (build/ci).
.PHONY: ci-test
ci-test:
	cmake --preset ci >/dev/null
	cmake --build build/ci -j $(JOBS)
	cd build/ci && ctest --output-on-failure -j $(JOBS)

# The tests that start threads (the scan's threads, the report written on a
# thread of its own, runs at the same time) under ThreadSanitizer. It cannot
# share a build with AddressSanitizer: build/tsan. The first race stops it.
TSAN_TESTS ?= FastScan.*:Concurrency.*:ReportRun.*:ReportFiles.*:NewOnly.TwoRunsAtOnce*
.PHONY: tsan
tsan:
	cmake --preset tsan >/dev/null
	cmake --build build/tsan -j $(JOBS) --target quillbox_tests
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $(TSAN_OPTIONS)" \
	  ./quillbox_tests --gtest_filter='$(TSAN_TESTS)'

# Installs bin/quillbox and share/man/man1/quillbox.1 under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip

# Removes what make install put in place with the same PREFIX and DESTDIR,
# the build or no build (the directories stay: others' files may be there).
.PHONY: uninstall
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/quillbox" "$(DESTDIR)$(PREFIX)/share/man/man1/quillbox.1"

# quillbox.exe for 64-bit Windows, cross-compiled with mingw-w64 and linked
# statically: build/windows/quillbox.exe.
windows:
	cmake --preset windows >/dev/null
	cmake --build build/windows -j $(JOBS)

# Under wine: the GoogleTest suite cross-built for Windows (build/windows-test,
# without what tests/windows/left_out.txt names), then the end-to-end cases
# against the quillbox.exe that ships.
test-windows: windows
	cmake --preset windows-test >/dev/null
	cmake --build build/windows-test -j $(JOBS)
	bash tests/windows/run_suite.sh build/windows-test/quillbox_tests.exe
	bash tests/windows/run.sh build/windows/quillbox.exe

# quillbox.exe for 32-bit Windows: build/windows-x86/quillbox.exe.
windows-x86:
	cmake --preset windows-x86 >/dev/null
	cmake --build build/windows-x86 -j $(JOBS)

# The other systems, as CI runs them (.ci/cross): arm64, armhf and s390x
# cross-built with their tests under qemu-user and compared byte for byte
# with the x86-64 build, and the 32-bit Windows cases under wine.
cross:
	JOBS=$(JOBS) bash .ci/cross

demo: build
	@sh examples/demo.sh build/quillbox

# What an operator downloads, in build/dist/: a .deb and a static-binary
# tarball for amd64, arm64 and armhf, and a zip for 64- and 32-bit Windows
# (see packaging/dist.sh).
.PHONY: dist docs
dist:
	JOBS=$(JOBS) bash packaging/dist.sh

# docs/report.png, README's picture of the demo's QUILLBOX.ANS (ansilove).
docs: build
	@sh docs/picture.sh build/quillbox

# The scan against wc -l, grep and awk on a 1 GiB generated log (see bench/run.sh).
bench:
	@JOBS=$(JOBS) bash bench/run.sh

# Whole runs of this tree against REV's, interleaved, on the same logs, and
# their instruction counts (see bench/against.sh): make bench-against REV=c0d0e52
.PHONY: bench-against
bench-against:
	@test -n "$(REV)" || { echo "usage: make bench-against REV=<revision>" >&2; exit 64; }
	@JOBS=$(JOBS) bash bench/against.sh '$(REV)'

clean:
	rm -rf build

# libFuzzer targets with ASan and UBSan; FUZZ_SECONDS per target (default 60).
# WERROR=ON makes the compiler's warnings errors, as CI builds them.
FUZZ_SECONDS ?= 60
WERROR ?= OFF
.PHONY: fuzz fuzz-build
fuzz-build:
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DQUILLBOX_FUZZ=ON -DQUILLBOX_TESTS=OFF \
	  -DQUILLBOX_WERROR=$(WERROR) >/dev/null
	cmake --build build/fuzz -j $(JOBS)

fuzz: fuzz-build
	@sh fuzz/run.sh build/fuzz $(FUZZ_SECONDS)
