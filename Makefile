# The commands of this project:
#   make demo   builds the release Plexum32.dll, registers it under Wine and
#               runs the demo client
#   make test   builds every build and runs every test
#   make dist   builds the package dist/plexum-<version>.zip
#   make run SCRIPT=path [BITS=64]   runs your own script in the demo's prefix
# Each first installs what a fresh Debian 12 machine is missing.

JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(JOBS)
BITS ?= 32

.PHONY: all deps demo test dist run bench clean wine-template \
        test-native test-native-clang test-win32 test-win64 \
        build-native build-native-clang build-win32 build-win64 build-win32-release build-win64-release \
        bench-wine stress fuzz

# Recursive builds stay quiet about the directories they enter.
MAKEFLAGS += --no-print-directory

all: test

deps:
	@sh cmake/install-deps.sh

# --- Linux builds: the engine and members, with sanitizers ---

build-native: deps
	cmake --preset native
	cmake --build --preset native -j $(JOBS)

build-native-clang: deps
	cmake --preset native-clang
	cmake --build --preset native-clang -j $(JOBS)

test-native: build-native
	ctest --preset native -j $(CTEST_JOBS)

test-native-clang: build-native-clang
	ctest --preset native-clang -j $(CTEST_JOBS)

# --- Windows: the release modules (what ships) and the test programs ---

# The 32-bit tree builds Plexum64.msi too, which carries both modules.
build-win32-release: deps build-win64-release
	cmake --preset win32-release
	cmake --build --preset win32-release -j $(JOBS)

build-win64-release: deps
	cmake --preset win64-release
	cmake --build --preset win64-release -j $(JOBS)

# 64-bit test programs; the win32 tree's ctest runs them too.
build-win64: build-win64-release
	cmake --preset win64
	cmake --build --preset win64 -j $(JOBS)

build-win32: build-win32-release build-win64
	cmake --preset win32
	cmake --build --preset win32 -j $(JOBS)

# Every Windows test against both release modules, and the package's test.
test-win32: build-win32 dist
	ctest --preset win32 -j $(CTEST_JOBS)

# The 64-bit tests alone, in the win64 tree's own prefix.
test-win64: build-win64
	ctest --preset win64 -j $(CTEST_JOBS)

test: wine-template test-native test-native-clang test-win32

# The template Wine prefix the Windows tests' prefixes are cloned from
# (cmake/wine-prefix.sh), made in the background while the trees build,
# where the presets place it; a test that needs it first waits for it.
wine-template: deps
	@mkdir -p build
	@PLEXUM_WINE_TEMPLATE=$(CURDIR)/build/wineprefix-template \
	  sh cmake/wine-prefix.sh --make-template build/win32/wineprefix >build/wineprefix-template.log 2>&1 &

# --- What a user runs ---

dist: build-win32-release build-win64-release
	cmake --build --preset win32-release --target dist

# Only the module and the demo: no test program is built.
demo: deps
	cmake --preset win32-release
	cmake --build --preset win32-release -j $(JOBS) --target demo

run: deps
	@[ -n "$(SCRIPT)" ] || { echo "usage: make run SCRIPT=path/to/script.vbs [BITS=64]" >&2; exit 2; }
	cmake --preset win$(BITS)-release >/dev/null
	cmake --build --preset win$(BITS)-release -j $(JOBS) --target Plexum$(BITS)
	@sh cmake/run-user-script.sh $(CURDIR)/build/win32-release/wineprefix $(CURDIR)/build/win$(BITS)-release/server/Plexum$(BITS).dll \
	    $(BITS) "$(SCRIPT)"

# Benchmarks (not part of make test): the same table natively and in the
# release DLL under Wine. BENCH_ARGS passes options, e.g. --append-budget=60.
bench: deps
	cmake --preset native-release
	cmake --build --preset native-release -j $(JOBS) --target plexum_bench
	./build/native-release/bench/plexum_bench $(BENCH_ARGS)

bench-wine: deps
	cmake --preset win32-release
	cmake --build --preset win32-release -j $(JOBS) --target plexum_wine_bench
	cmake --preset win64-release
	cmake --build --preset win64-release -j $(JOBS) --target plexum_wine_bench
	PLEXUM_BENCH_64=$(CURDIR)/build/win64-release/bench/plexum_wine_bench.exe \
	  sh bench/run-wine-bench.sh build/win32-release $(BENCH_ARGS)

# The apartment stress, long and many times in a row, against the release
# module of BITS, in a Wine prefix of its own (the module is registered there
# for the run and unregistered after); then the hostile client's two parts,
# long, with heap checking (HOSTILE_SEEDS seeds of HOSTILE_ROUNDS rounds
# each, from seed HOSTILE_FIRST_SEED).
STRESS_RUNS ?= 100
STRESS_THREADS ?= 8
STRESS_CYCLES ?= 5000
HOSTILE_SEEDS ?= 500
HOSTILE_ROUNDS ?= 1000
HOSTILE_FIRST_SEED ?= 1
stress: build-win32
	PLEXUM_BITS=$(BITS) PLEXUM_WINEPREFIX=$(CURDIR)/build/win32/wineprefix-stress sh tests/stress/run-stress.sh \
	  cmake/wine-run.sh build/win$(BITS)-release/server/Plexum$(BITS).dll \
	  build/win$(BITS)/tests/stress/apartment_stress.exe $(STRESS_RUNS) $(STRESS_THREADS) $(STRESS_CYCLES)
	for part in elements door; do \
	  PLEXUM_BITS=$(BITS) PLEXUM_WINEPREFIX=$(CURDIR)/build/win32/wineprefix-stress sh tests/stress/run-hostile.sh \
	    cmake/wine-run.sh build/win$(BITS)/tests/stress/hostile_client.exe $$part \
	    $(HOSTILE_SEEDS) $(HOSTILE_ROUNDS) $(HOSTILE_FIRST_SEED) || exit 1; \
	done

# The libFuzzer target, long, from the repository's corpus; what it finds new
# is kept in the build tree (build/native-clang/tests/fuzz/corpus-work).
FUZZ_SECONDS ?= 600
fuzz: build-native-clang
	./build/native-clang/tests/fuzz/random_ops_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=20 \
	  build/native-clang/tests/fuzz/corpus-work tests/fuzz/corpus

clean:
	rm -rf build dist
