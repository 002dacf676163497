# Everyday shortcuts over CMake; scripts/ holds the full set-up.
.PHONY: build test run clean asan fuzz bench

build:
	scripts/build build

test: build
	ctest --test-dir build --output-on-failure -j2

run: build
	build/tarvel-converter

# The tests under AddressSanitizer and UBSan, in build-asan/.
asan:
	scripts/asan

# Each fuzzer for FUZZ_SECONDS (default 600), in build-fuzz/.
FUZZ_SECONDS ?= 600
fuzz:
	scripts/fuzz $(FUZZ_SECONDS)

# tvl2rtf against cp, its memory and its growth, then the benchmarks, in build-bench/.
bench:
	bench/compare-with-cp
	build-bench/bench/conversion_bench

clean:
	rm -rf build build-*
