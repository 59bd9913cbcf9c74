# Thin wrappers over the CMake presets. `make test` is what CI runs.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure

.PHONY: all deps build windows asan test test-linux test-windows test-asan run demo bench fuzz package clean format format-check lint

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

test-linux: build
	ctest --preset linux $(CTEST_FLAGS)

# A fresh Wine prefix for every run; the emulator wrapper makes it on first use.
test-windows: windows
	rm -rf build/windows/wine build/windows/wine-gui
	ctest --preset windows $(CTEST_FLAGS)

test-asan: asan
	ctest --preset asan $(CTEST_FLAGS)

# Every test group; each prints ctest's summary. Keep going after a failing group so the
# log shows all of them, then fail if any did.
test: deps
	@rc=0; \
	$(MAKE) --no-print-directory test-linux || rc=1; \
	$(MAKE) --no-print-directory test-windows || rc=1; \
	$(MAKE) --no-print-directory test-asan || rc=1; \
	exit $$rc

run: build
	build/linux/bin/quillory

demo: build
	tools/demo.sh

clean:
	rm -rf build

# Our own C++ sources (generated tables excluded).
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.hpp' | grep -v -e '/generated/' -e 'icons/default_window_icon.cpp')

format:
	clang-format -i $(FORMAT_FILES)

format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

lint: build
	clang-tidy -p build/linux --quiet $(filter %.cpp,$(filter-out tests/% bench/% fuzz/%,$(FORMAT_FILES)))
