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
test: test-release test-asan test-windows

demo: build
	@bash scripts/demo.sh build/release

bench: bootstrap
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target abic_bench
	@bash scripts/bench.sh build/bench

fuzz: bootstrap
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

windows: bootstrap
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# Checks the DLLs' export and import tables, then runs the Windows tests
# under Wine in a throwaway prefix.
test-windows: windows
	bash scripts/test-windows.sh build/windows

install: build
	cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build
