# Thin wrapper over CMake. `make` builds, `make test` runs every test headless,
# `make run` starts the program against the local demo service, `make package` builds a Debian
# package, `make bench` builds the benchmarks (bench/README.md).
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)
# The tests mostly wait (on the network, timers, the X server), so twice as many run at once.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))

.PHONY: all deps configure build test test-asan test-tsan run package bench format clean

all: build

deps:
	@scripts/install-deps

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZUMO_BUILD_BENCH=OFF $(CMAKE_ARGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# A test that skipped (GoogleTest's GTEST_SKIP) is named at the end, since ctest counts suites.
test: deps
	@$(MAKE) --no-print-directory build
	@QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)
	@scripts/skipped-tests $(BUILD)

# The whole suite under the sanitizers, each in a build folder of its own (presets asan, tsan).
test-asan: deps
	@cmake --preset asan
	@cmake --build build-asan -j $(JOBS)
	@QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-tsan: deps
	@cmake --preset tsan
	@cmake --build build-tsan -j $(JOBS)
	@QT_QPA_PLATFORM=offscreen ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

package: deps
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) --target package

bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZUMO_BUILD_BENCH=ON $(CMAKE_ARGS)
	@cmake --build $(BUILD) -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory build
	@BUILD=$(BUILD) scripts/run

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

clean:
	@rm -rf $(BUILD)
