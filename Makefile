# Entry points for people and CI. Everything goes through the CMake presets.
JOBS   ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all bootstrap build asan test test-release test-asan demo bench fuzz windows test-windows install clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

build: bootstrap
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan: bootstrap
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

test-release: build
	ctest --preset release -j $(JOBS)

test-asan: asan
	ctest --preset asan -j $(JOBS)

# The whole suite: release and sanitizer builds, then the Windows module under Wine.
test: test-release test-asan test-windows test-web

demo: build
	@bash scripts/demo.sh build/release

bench: bootstrap
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	@bash scripts/bench.sh build/bench
	@$(MAKE) --no-print-directory bench-web

fuzz: bootstrap
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

windows: bootstrap
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# Checks the DLLs' export and import tables, then runs the Windows tests
# under Wine in a throwaway prefix.
test-windows: windows
	bash scripts/test-windows.sh build/windows

# The web page: a static folder, build/web, holding the codec compiled to
# WebAssembly; and its test in headless Chromium and Firefox against the
# release tool.
.PHONY: web test-web bench-web
web: bootstrap
	bash web/build.sh build/web

test-web: web build
	/usr/bin/python3 tests/web/test_web.py --web build/web --abic build/release/tools/abic

# The WebAssembly decode and encode beside the native library's.
bench-web: web
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target abic_web_bench
	@bash scripts/bench-web.sh build/bench build/web

install: build
	cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build
