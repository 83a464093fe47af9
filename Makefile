# The two commands a new user needs: `make demo` and `make test`.
BUILD      ?= build
# The programs as they are shipped (`make install`, `make package`): built
# without the test switches, apart from the test build.
RELEASE_BUILD ?= build-release
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# QVN_WERROR=ON turns compiler warnings into errors (CI sets it).
QVN_WERROR ?= OFF
# Where `make install` puts bin/, share/man/man1/ and share/doc/ (DESTDIR is
# honoured too, for staging).
PREFIX     ?= /usr/local

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(JOBS)
FUZZ_CXX     ?= $(shell command -v clang++ || command -v clang++-14)

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVN_WERROR=$(QVN_WERROR)
RELEASE_CONFIGURE = cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQVN_WERROR=$(QVN_WERROR) -DQVN_BUILD_TESTS=OFF -DQVN_BUILD_BENCH=OFF -DQVN_TEST_HOOKS=OFF

.PHONY: all build programs demo test unit-asan bench pcsim fuzz install package release clean

all: build

# Everything the build folder is set up for (the programs; the tests and
# benchmarks too once `make test` or `make bench` has switched them on).
build:
	$(CONFIGURE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The programs only: needs a compiler, CMake and ncurses, no GoogleTest.
programs:
	$(CONFIGURE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target programs

# Only what the demo runs: the programs and the sample board.
demo:
	$(CONFIGURE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target programs MakeSampleBoard
	sh examples/demo.sh $(BUILD)

# Everything: the programs, tests and benchmarks built (with the test
# switches), the shipped programs built apart for the package's test, every
# test run (the installation into a scratch prefix and the package's test
# included), then the unit tests once more under the sanitizers.
test: release
	$(CONFIGURE) -DQVN_BUILD_TESTS=ON -DQVN_BUILD_BENCH=ON -DQVN_TEST_HOOKS=ON \
	  -DQVN_RELEASE_BUILD=$(abspath $(RELEASE_BUILD)) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	$(MAKE) --no-print-directory unit-asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
unit-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQVN_SANITIZE=ON -DQVN_BUILD_TESTS=ON -DQVN_TEST_HOOKS=ON \
	  -DQVN_WERROR=$(QVN_WERROR) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L unit

bench:
	$(CONFIGURE) -DQVN_BUILD_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	sh bench/run.sh $(BUILD)

# The power-cut simulator (../shared/pcsim) on every scenario against the
# programs built here: fails when any crash state it tries loses, doubles or
# tears anything. PCSIM_MODE=--all-k tries every crash point (minutes). Skips,
# saying so, where the simulator, python3 or strace is not there.
PCSIM_MODE ?= --quick
pcsim: programs
	sh tests/pcsim/run.sh $(BUILD) $(PCSIM_MODE)

# Every fuzz target for FUZZ_SECONDS, FUZZ_JOBS of them at a time (clang with
# libFuzzer); prints each target's executions and coverage and fails on a
# crash, naming its reproducer.
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQVN_FUZZ=ON -DQVN_BUILD_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The shipped programs for /usr, in $(RELEASE_BUILD): what the package holds.
release:
	$(RELEASE_CONFIGURE) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target programs MakeSampleBoard changelog

# The programs (without debugging symbols) to PREFIX/bin, their manual pages
# to PREFIX/share/man/man1, the README, examples and changelog to
# PREFIX/share/doc/quorvane2-utils, the logrotate file to PREFIX/etc (/etc for
# /usr) and the systemd units to PREFIX/lib/systemd/system (/lib/... for /usr).
install:
	$(RELEASE_CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target programs MakeSampleBoard changelog
	cmake --install $(RELEASE_BUILD) --strip

# The Debian package of the same files for /usr, in $(RELEASE_BUILD).
package: release
	cd $(RELEASE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
