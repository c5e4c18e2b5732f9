# Thin wrapper over CMake. `make` builds build/quillbox; `make test` builds
# everything with AddressSanitizer and UBSan and runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build test demo bench clean

all: build

build:
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build build -j $(JOBS)

test:
	cmake --preset test >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

demo: build
	@sh examples/demo.sh build/quillbox

clean:
	rm -rf build
