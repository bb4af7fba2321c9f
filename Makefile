# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: setup setup-build build run test asan bench fuzz package package-test install clean

# The Debian packages that are missing: what building and running need
# (setup-build), or those and the test tools (setup).
setup-build:
	@tools/setup.sh build

setup:
	@tools/setup.sh test

build: setup-build
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# Builds only the two programs, not the tests and benchmarks.
run: setup-build
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target vtu vtu-pc
	./build/release/vtu $(ARGS)

test: setup
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: build
	./build/release/vtu_bench

fuzz: setup
	tools/fuzz.sh $(FUZZ_SECONDS)

# The Debian package build/release/vtu_VERSION_ARCH.deb.
package: build
	cd build/release && cpack -G DEB

# Builds the package and checks what it installs (CI runs it).
package-test: setup
	JOBS=$(JOBS) tools/package_test.sh

# Installs into PREFIX (default ~/.local) without a package.
PREFIX ?= $(HOME)/.local
install: build
	cmake --install build/release --prefix $(PREFIX) --strip

clean:
	rm -rf build
