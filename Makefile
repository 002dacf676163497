# Everyday shortcuts over CMake; scripts/ holds the full set-up.
.PHONY: build check test run clean asan tsan fuzz bench

build:
	scripts/build build

# The quick check while working: build, then run the tests.
check: build
	ctest --test-dir build --output-on-failure -j2

# Everything CI runs (scripts/test): the tests, the Debian packages, the Windows tests under wine,
# each fuzzer for a minute, the tests under ThreadSanitizer and under AddressSanitizer.
test:
	scripts/test

run: build
	build/ui/qt/tarvel-converter

# The tests under AddressSanitizer and UBSan, in build-asan/.
asan:
	scripts/asan

# The library and command tests under ThreadSanitizer, in build-tsan/.
tsan:
	scripts/tsan

# Each fuzzer for scripts/fuzz's default time, or for FUZZ_SECONDS, in build-fuzz/.
fuzz:
	scripts/fuzz $(FUZZ_SECONDS)

# tvl2rtf against the floor case by case, its peak memory, then the benchmarks, in build-bench/
bench:
	bench/against-floor
	build-bench/bench/conversion_bench

clean:
	rm -rf build build-*
