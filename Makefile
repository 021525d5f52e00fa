# The project's commands. `make test` is the one test command: it installs what
# is missing, configures, builds and runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  ?= -G Ninja
FUZZ_TIME  ?= 30
# The programs a demo and an installation need; tests and benchmarks are
# built by `make test` and `make bench`.
PROGRAMS   := varnel varnel-cli market-sim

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

# Installs what is missing, builds the three programs, and runs the whole
# road against market-sim (the desktop program with a display, varnel-cli
# without one). Says what it does at each step.
demo:
	@echo "== demo: checking the Debian packages the build needs (scripts/install-deps)"
	@scripts/install-deps
	@echo "== demo: configuring the build in $(BUILD)/"
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@echo "== demo: building $(PROGRAMS) ($(JOBS) jobs; the first build takes a few minutes)"
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	@VARNEL_BIN=$(abspath $(BUILD))/bin scripts/demo

# Installs varnel, varnel-cli, market-sim (stripped), the menu entry and the
# icon (PREFIX=/usr/local by default; DESTDIR is honoured). Builds them first
# only when run by the owner of the tree: `sudo make install` installs what
# the owner built and never compiles as root into someone else's folders.
PREFIX ?= /usr/local
install:
	@owner=$$(stat -c %u $(BUILD) 2>/dev/null || stat -c %u .); \
	if [ "$$(id -u)" = "$$owner" ]; then \
	  $(MAKE) --no-print-directory configure && cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS) || exit 1; \
	elif ! [ -x $(BUILD)/bin/varnel-cli ] || ! [ -x $(BUILD)/bin/market-sim ]; then \
	  echo "install: $(BUILD)/ holds no built programs; run make as the owner of this tree first (it builds), then make install" >&2; \
	  exit 1; \
	else \
	  echo "install: installing what $(BUILD)/ holds; it is not rebuilt as $$(id -un) (run make as its owner after a change)"; \
	fi
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

bench: build
	scripts/run-bench $(BUILD)/bin

# Pictures of the desktop program's pages and windows (Xvfb + market-sim).
screenshots: build
	scripts/screenshots $(BUILD) docs/screenshots

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
