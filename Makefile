# SPDX-License-Identifier: MIT
# Thin wrapper over CMake: `make run` tries the program on a made-up
# directory, `make test` builds and runs every test, `make install` installs
# maldrex and its manual page (PREFIX, DESTDIR), `make install-mkfon` mkfon.
BUILD ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
# WERROR=ON (as CI sets it) makes every warning an error; passed on every
# configure, so that it reaches a build folder made before.
WERROR ?= OFF
# The test run stops without GoogleTest; building and running need none.
REQUIRE_GTEST ?= OFF
# The user's CPPFLAGS and CXXFLAGS go to the compiler after the project's and
# the build type's flags (CMake itself would drop CPPFLAGS and put CXXFLAGS
# before -O2 -g); LDFLAGS reach CMake from the environment as usual.
USER_FLAGS = $(strip $(CPPFLAGS) $(CXXFLAGS))
CONFIGURE = CXXFLAGS= cmake -G Ninja -DMALDREX_WERROR=$(WERROR) -DMALDREX_REQUIRE_GTEST=$(REQUIRE_GTEST) \
  -DMALDREX_USER_FLAGS="$(USER_FLAGS)"
PREFIX ?= /usr/local
DESTDIR ?=
BINDIR = $(DESTDIR)$(PREFIX)/bin
MAN1DIR = $(DESTDIR)$(PREFIX)/share/man/man1

.PHONY: all configure run test lint unit-test sanitize-test fuzz-test bench clean install install-strip install-mkfon uninstall

all: configure
	cmake --build "$(BUILD)" -j $(JOBS)

# Configures the build folder where it is new or was configured otherwise.
configure:
	@if [ ! -f "$(BUILD)/build.ninja" ] || ! grep -qx "MALDREX_WERROR:BOOL=$(WERROR)" "$(BUILD)/CMakeCache.txt" || \
	  ! grep -qx "MALDREX_REQUIRE_GTEST:BOOL=$(REQUIRE_GTEST)" "$(BUILD)/CMakeCache.txt" || \
	  ! grep -qxF "MALDREX_USER_FLAGS:UNINITIALIZED=$(USER_FLAGS)" "$(BUILD)/CMakeCache.txt"; then \
	  $(CONFIGURE) -S . -B "$(BUILD)"; fi

run: all
	mkdir -p "$(BUILD)/sample"
	"$(BUILD)/mkfon" --force --entries 40 "$(BUILD)/sample/VORNA.FON"
	cd "$(BUILD)/sample" && ../maldrex

test:
	@$(MAKE) --no-print-directory lint unit-test sanitize-test fuzz-test REQUIRE_GTEST=ON
	@skipped_files=$$(awk '/ Testing: /{ name = $$3 } /^skip: /{ printf "%s%s (%s)", sep, name, substr($$0, 7); sep = ", " }' \
	  "$(BUILD)/unit-test.log"); \
	  echo "make test: all passed: include arrows, formatting, shell scripts, manual pages and clang-tidy clean," \
	  "$$(cd "$(BUILD)" && ctest -N | sed -n 's/Total Tests: //p') unit and terminal tests," \
	  "$$(cd "$(SAN_BUILD)" && ctest -N | sed -n 's/Total Tests: //p') of them again under ASan and UBSan," \
	  "4 fuzzers side by side for $${FUZZ_SECONDS:-30} s each$${skipped_files:+; skipped whole: $$skipped_files}"
	@awk '/^    skip: /{ why = substr($$0, 11) } /^skip test_/{ print "skipped here: " $$2 " (" why ")" }' \
	  "$(BUILD)/unit-test.log" | sort -u | sed 's|$$|, in $(BUILD)/unit-test.log|'

# Include arrows that point down, the formatting of .clang-format, and the
# checks in .clang-tidy.
lint: all
	tools/check_includes.sh
	@for tool in clang-format clang-tidy mandoc groff; do command -v $$tool >/dev/null || \
	  { echo "make lint needs $$tool (Debian: apt-get install $$tool)"; exit 1; }; done
	@clang-format --dry-run -Werror $$(find src tests tools fuzz bench -name '*.[ch]pp' -o -name '*.c') || \
	  { echo "formatting differs from .clang-format: run clang-format -i on the files above"; exit 1; }
	@echo "formatting: as .clang-format has it"
	@command -v shellcheck >/dev/null || { echo "make lint needs shellcheck (Debian: apt-get install shellcheck)"; exit 1; }
	@shellcheck -x tests/terminal/*.sh .ci/run fuzz/run.sh bench/run.sh tools/check_includes.sh
	@echo "shell scripts: shellcheck clean"
	@out=$$(mandoc -Tlint "$(BUILD)/maldrex.1" "$(BUILD)/mkfon.1" 2>&1); \
	  [ -z "$$out" ] || { echo "$$out"; exit 1; }; echo "manual pages: mandoc -Tlint clean"
	@out=$$(for page in "$(BUILD)/maldrex.1" "$(BUILD)/mkfon.1"; do LC_ALL=C groff -ww -z -man -Tascii "$$page" 2>&1; done); \
	  [ -z "$$out" ] || { echo "$$out"; exit 1; }; echo "manual pages: groff -ww clean in the C locale"
	@ls src/*.cpp src/*/*.cpp tools/*.cpp | xargs -P $(JOBS) -n 4 clang-tidy -p "$(BUILD)" --quiet --extra-arg=-Wno-unknown-warning-option \
	  2> "$(BUILD)/clang-tidy.log" || { grep -v "warnings generated" "$(BUILD)/clang-tidy.log"; exit 1; }
	@echo "clang-tidy: clean"

unit-test lint: REQUIRE_GTEST = ON
unit-test: all
	cd "$(BUILD)" && { ctest --output-on-failure -j $(JOBS) > ctest.log 2>&1; status=$$?; \
	  cp Testing/Temporary/LastTest.log unit-test.log; cat ctest.log; exit $$status; }

# The unit, property and terminal tests again under AddressSanitizer and UBSan.
sanitize-test:
	$(CONFIGURE) -S . -B "$(SAN_BUILD)" -DCMAKE_CXX_COMPILER=clang++ -DMALDREX_SANITIZE=ON \
	  -DMALDREX_TERMINAL_TESTS=ON
	cmake --build "$(SAN_BUILD)" -j $(JOBS)
	cd "$(SAN_BUILD)" && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target for a bounded time on its seed corpus, side by side.
fuzz-test:
	$(CONFIGURE) -S . -B "$(FUZZ_BUILD)" -DCMAKE_CXX_COMPILER=clang++ -DMALDREX_FUZZ=ON \
	  -DMALDREX_TERMINAL_TESTS=OFF
	cmake --build "$(FUZZ_BUILD)" -j $(JOBS) --target fuzz_directory fuzz_keys fuzz_decoder fuzz_renderer
	fuzz/run.sh "$(FUZZ_BUILD)"

# In a build folder of its own, so that the main build is left as it is.
bench:
	$(CONFIGURE) -S . -B "$(BENCH_BUILD)" -DMALDREX_BENCH=ON -DMALDREX_TERMINAL_TESTS=OFF
	cmake --build "$(BENCH_BUILD)" -j $(JOBS)
	bench/run.sh "$(BENCH_BUILD)"

# Through CMake's own install rules, the one place that says what goes where;
# only what is installed is built.
install: configure
	cmake --build "$(BUILD)" -j $(JOBS) --target maldrex
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)" --component maldrex

# The same with the debugging information stripped from the binary.
install-strip: configure
	cmake --build "$(BUILD)" -j $(JOBS) --target maldrex
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)" --component maldrex --strip

install-mkfon: configure
	cmake --build "$(BUILD)" -j $(JOBS) --target mkfon
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)" --component mkfon

# Removes what install and install-mkfon put there; under a DESTDIR, the
# folders they made too, as far as they are empty.
uninstall:
	rm -f "$(BINDIR)/maldrex" "$(MAN1DIR)/maldrex.1" "$(BINDIR)/mkfon" "$(MAN1DIR)/mkfon.1"
	@if [ -n "$(DESTDIR)" ]; then \
	  for d in "$(MAN1DIR)" "$(DESTDIR)$(PREFIX)/share/man" "$(DESTDIR)$(PREFIX)/share" "$(BINDIR)"; do \
	    rmdir --ignore-fail-on-non-empty "$$d" 2>/dev/null || true; done; \
	  d="$(DESTDIR)$(PREFIX)"; \
	  while [ "$$d" != "$(DESTDIR)" ] && [ "$$d" != "$${d%/*}" ]; do \
	    rmdir --ignore-fail-on-non-empty "$$d" 2>/dev/null || true; d="$${d%/*}"; done; \
	fi

clean:
	rm -rf "$(BUILD)" "$(SAN_BUILD)" "$(FUZZ_BUILD)" "$(BENCH_BUILD)"
