# Thin wrapper over CMake: `make run` tries the program on a made-up
# directory, `make test` builds and runs every test.
BUILD ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# WERROR=ON (as CI sets it) makes every warning an error.
WERROR ?= OFF
CONFIGURE = cmake -G Ninja -DMALDREX_WERROR=$(WERROR)

.PHONY: all run test lint unit-test sanitize-test fuzz-test bench clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	$(CONFIGURE) -S . -B $(BUILD)

run: all
	mkdir -p $(BUILD)/sample
	$(BUILD)/mkfon --force --entries 40 $(BUILD)/sample/VORNA.FON
	cd $(BUILD)/sample && ../maldrex

test:
	@$(MAKE) --no-print-directory lint unit-test sanitize-test fuzz-test
	@echo "make test: all passed: include arrows and clang-tidy clean," \
	  "$$(cd $(BUILD) && ctest -N | sed -n 's/Total Tests: //p') unit and terminal tests," \
	  "$$(cd $(SAN_BUILD) && ctest -N | sed -n 's/Total Tests: //p') of them again under ASan and UBSan," \
	  "3 fuzzers for $${FUZZ_SECONDS:-30} s each"

# Include arrows that point down, and the checks in .clang-tidy.
lint: all
	tools/check_includes.sh
	@ls src/*.cpp src/*/*.cpp tools/*.cpp | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet \
	  2> $(BUILD)/clang-tidy.log || { grep -v "warnings generated" $(BUILD)/clang-tidy.log; exit 1; }
	@echo "clang-tidy: clean"

unit-test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit and property tests again under AddressSanitizer and UBSan.
sanitize-test:
	$(CONFIGURE) -S . -B $(SAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DMALDREX_SANITIZE=ON \
	  -DMALDREX_TERMINAL_TESTS=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target for a bounded time on its seed corpus.
fuzz-test:
	$(CONFIGURE) -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DMALDREX_FUZZ=ON \
	  -DMALDREX_TERMINAL_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_directory fuzz_keys fuzz_decoder
	fuzz/run.sh $(FUZZ_BUILD)

bench:
	cmake -S . -B $(BUILD) -G Ninja -DMALDREX_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
