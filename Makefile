# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: setup setup-build build run test web web-serve web-test web-bench asan style bench fuzz package package-test install clean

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
	@$(MAKE) --no-print-directory web-test JOBS=$(JOBS)

# The page: build/web/ (index.html, the script and the wasm, plain static
# files), built with Debian's emscripten; web-serve serves it on localhost.
web: setup
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS) --target vtu_page

PORT ?= 8000
web-serve: web
	node tools/web_serve.mjs build/web $(PORT)

# The page's budgets measured in Chromium, and render() natively and in the
# browser's build side by side.
web-bench: build web
	cmake --build --preset web -j $(JOBS) --target vtu_render_time
	@echo "== render(), native (release)"; ./build/release/vtu_render_time
	@echo "== render(), the browser's build under Node"; node build/web-core/vtu_render_time.js
	@echo "== the page in Chromium"; node bench/web/page_bench.mjs

# The browser's build (Debian's emscripten, preset web in build/web-core):
# the tests of the emulated PC, the program and the harness under Node, and
# the page's in headless Chromium against the native build (make test's).
web-test: setup
	@if ! command -v emcc >/dev/null; then \
	  echo "emscripten is missing (apt-get install emscripten): the browser's build and its tests are skipped"; \
	else \
	  cmake --preset web >/dev/null && \
	  cmake --build --preset web -j $(JOBS) && \
	  ctest --preset web -j $(JOBS); \
	fi

# The layout and the names of docs/style.md, checked against the debug
# build's compile commands (configured here if it is not).
style: setup
	cmake --preset debug >/dev/null
	tools/check_style.sh build/debug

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
