# Thin wrappers over the CMake presets. `make test` is what CI runs.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure

.PHONY: all deps build windows asan fuzz-build test test-linux test-windows test-asan test-fuzz run demo bench fuzz package release clean format format-check lint lint-linux lint-windows

all: build

deps:
	@tools/deps.sh

build: deps
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)

windows: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

# The libFuzzer targets (clang, ASan + UBSan) in build/fuzz.
fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

test-linux: build
	ctest --preset linux $(CTEST_FLAGS)

# A fresh Wine prefix for every run; the emulator wrapper makes it on first use. Whatever
# the tests did (a failure, a time limit), no Wine server of the build's prefixes outlives them.
test-windows: windows
	tools/wine-stop build/windows
	rm -rf build/windows/wine build/windows/wine-gui
	@rc=0; ctest --preset windows $(CTEST_FLAGS) || rc=1; tools/wine-stop build/windows || rc=1; exit $$rc

test-asan: asan
	ctest --preset asan $(CTEST_FLAGS)

# A few seconds of each fuzz target from its initial corpus.
test-fuzz: fuzz-build
	ctest --preset fuzz $(CTEST_FLAGS)

# The format check first: an unformatted file fails in a second, before any build. Then
# every test group, the Linux sources' lint after the Linux tests (the Windows sources' lint is
# slower; .ci/run lints the changed ones); each prints its summary. Keep going after
# a failing group so the log shows all of them, then fail if any did, or if a Wine process
# of the build's prefixes is still running at the end.
test: deps
	@tools/format-check
	@rc=0; \
	$(MAKE) --no-print-directory test-linux || rc=1; \
	$(MAKE) --no-print-directory lint-linux || rc=1; \
	$(MAKE) --no-print-directory test-windows || rc=1; \
	$(MAKE) --no-print-directory test-asan || rc=1; \
	$(MAKE) --no-print-directory test-fuzz || rc=1; \
	tools/wine-leftovers build || rc=1; \
	exit $$rc

run: build
	build/linux/bin/quillory

demo: build
	tools/demo.sh

# The service's domain as the Linux build was configured with it.
SERVICE_DOMAIN = $(shell sed -n 's/^QUILLORY_SERVICE_DOMAIN:[A-Z]*=//p' build/linux/CMakeCache.txt)

# Each fuzz target for FUZZ_SECONDS (its corpus grows in build/fuzz/long between runs), then
# the differential run against Node's URL over DIFF_INPUTS generated inputs.
FUZZ_SECONDS ?= 60
DIFF_INPUTS ?= 200000
FUZZ_TARGETS = url-parse-fuzz policy-fuzz bridge-call-fuzz
fuzz: fuzz-build build
	@rc=0; \
	for t in $(FUZZ_TARGETS); do \
	  /usr/bin/python3 fuzz/run.py --fuzzer build/fuzz/bin/$$t --name $$t --work build/fuzz/long \
	    --seconds $(FUZZ_SECONDS) --domain $(SERVICE_DOMAIN) || rc=1; \
	done; \
	node tests/url/url_differential.mjs --probe build/linux/bin/url-probe --shared ../shared \
	  --domain $(SERVICE_DOMAIN) --generated $(DIFF_INPUTS) || rc=1; \
	exit $$rc

# Micro benchmarks, the start-up harness (client against a plain WebKitGTK floor; needs
# root and Xvfb), the idle cost (client with and without its page ping, IDLE_SECONDS each), the
# cost of the frozen prototype's accessors in the page (Chromium, and the client and the floor under
# the same conditions) and the Windows program's size; results in build/bench, a table at the end.
BENCH_REPETITIONS ?= 5
STARTUP_RUNS ?= 7
IDLE_SECONDS ?= 600
bench: build
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target quillory installer
	/usr/bin/python3 bench/startup.py --client build/linux/bin/quillory --floor build/linux/bin/webkit-floor \
	  --watch build/linux/bin/x-map-watch --runs $(STARTUP_RUNS) --domain $(SERVICE_DOMAIN) --out build/bench/startup.json
	/usr/bin/python3 bench/idle.py --client build/linux/bin/quillory --no-ping build/linux/bin/quillory-no-page-ping \
	  --seconds $(IDLE_SECONDS) --domain $(SERVICE_DOMAIN) --out build/bench/idle.json
	/usr/bin/python3 bench/prototype_taming.py --client build/linux/bin/quillory --floor build/linux/bin/webkit-floor \
	  --domain $(SERVICE_DOMAIN) --out build/bench/prototype_taming.json
	/usr/bin/python3 bench/run.py --bin build/linux/bin --out build/bench --repetitions $(BENCH_REPETITIONS)

# The Windows installer is part of every Windows build; the Debian package is made here.
package: build windows
	cmake --build --preset windows --target installer
	cd build/linux && cpack -G DEB --config CPackConfig.cmake
	rm -rf build/packages/_CPack_Packages
	@ls -l build/packages

# A release in build/release: both packages of the shipped version (a test build's version is
# dropped from the caches), each checked against a second build elsewhere for the same bytes,
# with SHA256SUMS and the winget manifest; the folder is checked last.
release: deps
	cmake --preset linux -UQUILLORY_VERSION
	cmake --build --preset linux -j $(JOBS) --target quillory
	cmake --preset windows -UQUILLORY_VERSION
	cmake --build --preset windows -j $(JOBS) --target quillory installer
	@rc=0; ctest --test-dir build/windows $(CTEST_FLAGS) -R '^(installer_reproducible|winget_manifest)$$' || rc=1; \
	tools/wine-stop build/windows || rc=1; exit $$rc
	ctest --test-dir build/linux $(CTEST_FLAGS) -R '^package_deb_reproducible$$'
	packaging/make-release build/release build/linux build/windows
	/usr/bin/python3 tests/packaging/release_test.py release build/release \
	  build/windows/generated/packaging/release.json packaging/windows/quillory.nsi

clean:
	rm -rf build

# Our own C++ sources (generated tables excluded).
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.hpp' | grep -v -e '/generated/' -e 'icons/default_window_icon.cpp')

format:
	clang-format -i $(FORMAT_FILES)

format-check: deps
	@tools/format-check

# clang-tidy (.clang-tidy, warnings as errors) over the product's sources: the portable and
# GTK code from build/linux's compile database (lint-linux), shell/win32 and fieldtest from
# build/windows's (lint-windows). Configuring makes each database; nothing needs building.
# LINT_BASE=<commit> lints only the sources changed since that commit.
LINT_BASE ?=
LINT_CHANGED = $(if $(LINT_BASE),--changed $(LINT_BASE))
lint-linux: deps
	@cmake --preset linux >/dev/null
	tools/lint $(LINT_CHANGED)

lint-windows: deps
	@cmake --preset windows >/dev/null
	tools/lint --windows $(LINT_CHANGED)

lint: deps
	@rc=0; \
	$(MAKE) --no-print-directory lint-linux || rc=1; \
	$(MAKE) --no-print-directory lint-windows || rc=1; \
	exit $$rc
