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
test: test-release test-asan test-windows test-windows-sdk test-web
# Then the Debian packages, and the release build's hardening.
test: test-package test-hardening

demo: build
	@bash scripts/demo.sh build/release

bench: bootstrap
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target abic_bench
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

# The Windows SDK for hosts of the module, build/kovafabiu-VERSION-win32.zip,
# and its test: a host built from the zip alone, run under Wine.
.PHONY: windows-sdk test-windows-sdk
KOVA_VERSION := $(shell sed -n 's/^project.Kovafabiu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WINDOWS_SDK  := build/kovafabiu-$(KOVA_VERSION)-win32.zip
windows-sdk: windows
	cmake --build --preset windows --target windows_sdk
	cp build/windows/kovafabiu-$(KOVA_VERSION)-win32.zip $(WINDOWS_SDK)
	@echo "Windows SDK: $(WINDOWS_SDK)"

test-windows-sdk: windows-sdk
	bash scripts/test-windows-sdk.sh $(WINDOWS_SDK)
# Debian packages in build/package (docs/packaging.md).
.PHONY: package test-package test-hardening
package: bootstrap
	JOBS=$(JOBS) bash scripts/build-package.sh build/package

# lintian, then the packages unpacked into a throwaway root: the tool
# converts a page, a program builds against the -dev files.
test-package: package
	bash scripts/test-package.sh build/package

# hardening-check on every binary `make install` would ship.
test-hardening: build
	rm -rf build/hardening-check
	cmake --install build/release --prefix build/hardening-check >/dev/null
	bash scripts/check-hardening.sh build/hardening-check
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

# The Python package (python/): built with Debian's /usr/bin/python3 into
# build/python/lib, tested with pytest against the release build.
KOVA_PYTHON ?= /usr/bin/python3
.PHONY: python-build python-test python-bench
python-build: bootstrap
	KOVA_PYTHON=$(KOVA_PYTHON) bash scripts/python-build.sh
python-test: python-build build
	KOVA_PYTHON=$(KOVA_PYTHON) bash scripts/python-test.sh
python-bench: python-build build
	KOVA_PYTHON=$(KOVA_PYTHON) bash scripts/python-bench.sh
build: python-build
test: python-test
bench: python-bench
