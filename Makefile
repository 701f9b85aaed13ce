# Thin wrapper over CMake: `make run` tries the program on a made-up
# directory, `make test` builds and runs every test.
BUILD ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: all run test unit-test sanitize-test fuzz-test bench clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

run: all
	mkdir -p $(BUILD)/sample
	$(BUILD)/mkfon --force --entries 40 $(BUILD)/sample/VORNA.FON
	cd $(BUILD)/sample && ../maldrex

test: unit-test sanitize-test fuzz-test

unit-test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit and property tests again under AddressSanitizer and UBSan.
sanitize-test:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DMALDREX_SANITIZE=ON \
	  -DMALDREX_TERMINAL_TESTS=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target for a bounded time on its seed corpus.
fuzz-test:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DMALDREX_FUZZ=ON \
	  -DMALDREX_TERMINAL_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_directory fuzz_keys fuzz_decoder
	fuzz/run.sh $(FUZZ_BUILD)

bench:
	cmake -S . -B $(BUILD) -G Ninja -DMALDREX_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
