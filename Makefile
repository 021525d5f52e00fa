# The project's commands. `make test` is the one test command: it installs what
# is missing, configures, builds and runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  ?= -G Ninja
FUZZ_TIME  ?= 30

.PHONY: all deps configure build test asan tsan fuzz fuzz-build bench demo install clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Core tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON -DVARNEL_GUI=OFF -DVARNEL_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan -L core --output-on-failure -j $(JOBS)

# The copy engine and network tests under ThreadSanitizer.
tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVARNEL_TSAN=ON -DVARNEL_GUI=OFF -DVARNEL_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target threads_tests
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L threads --output-on-failure -j $(JOBS)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_FUZZ=ON -DVARNEL_GUI=OFF
	cmake --build build-fuzz -j $(JOBS)

# Runs every fuzz target for FUZZ_TIME seconds (make fuzz FUZZ_TIME=600).
fuzz: fuzz-build
	scripts/run-fuzz build-fuzz/bin $(FUZZ_TIME)

# Installs what is missing, builds, and runs the whole road against market-sim
# (the desktop program with a display, varnel-cli without one).
demo: build
	scripts/demo

# Installs varnel, varnel-cli, market-sim, the menu entry and the icon
# (PREFIX=/usr/local by default; DESTDIR is honoured).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	scripts/run-bench $(BUILD)/bin

# Pictures of the desktop program's pages and windows (Xvfb + market-sim).
screenshots: build
	scripts/screenshots $(BUILD) docs/screenshots

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
