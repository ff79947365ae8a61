# The two commands of this project:
#   make demo   builds the DLL, registers it under Wine and runs the demo client
#   make test   builds both builds and runs every test
# Each first installs what a fresh Debian 12 machine is missing.

JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)

.PHONY: all deps demo test test-native test-native-clang test-win32 build-native build-native-clang build-win32 bench bench-wine clean

# Recursive builds stay quiet about the directories they enter.
MAKEFLAGS += --no-print-directory

all: test

deps:
	@sh cmake/install-deps.sh

build-native: deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

build-native-clang: deps
	cmake --preset native-clang
	cmake --build --preset native-clang -j $(JOBS)

build-win32: deps
	cmake --preset win32
	cmake --build --preset win32 -j $(JOBS)

test-native: build-native
	ctest --preset native -j $(CTEST_JOBS)

test-native-clang: build-native-clang
	ctest --preset native-clang -j $(CTEST_JOBS)

test-win32: build-win32
	ctest --preset win32 -j $(CTEST_JOBS)

test: test-native test-native-clang test-win32

demo: build-win32
	cmake --build --preset win32 --target demo

# Benchmarks (not part of make test): the same table natively and in the
# release DLL under Wine. BENCH_ARGS passes options, e.g. --append-budget=60.
bench: deps
	cmake --preset native-release
	cmake --build --preset native-release -j $(JOBS) --target plexum_bench
	./build/native-release/bench/plexum_bench $(BENCH_ARGS)

bench-wine: deps
	cmake --preset win32-release
	cmake --build --preset win32-release -j $(JOBS) --target plexum_wine_bench
	sh bench/run-wine-bench.sh build/win32-release $(BENCH_ARGS)

clean:
	rm -rf build
