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

# The fuzz targets under libFuzzer for FUZZ_SECONDS each, with a scratch corpus that starts
# from the committed one (new findings stay out of the tree until someone adds them).
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQUILLORY_FUZZ=ON -DQUILLORY_UNIT_TESTS_ONLY=ON -DQUILLORY_BUILD_BENCH=OFF \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
	cmake --build build/fuzz --target bridge_call_fuzz -j $(JOBS)
	rm -rf build/fuzz/corpus && mkdir -p build/fuzz/corpus && cp fuzz/corpus/bridge_call/* build/fuzz/corpus/
	build/fuzz/bin/bridge_call_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 build/fuzz/corpus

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
