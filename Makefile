# Everyday shortcuts over CMake; scripts/ holds the full set-up.
.PHONY: build test run clean

build:
	scripts/build build

test: build
	ctest --test-dir build --output-on-failure -j2

run: build
	build/tarvel-converter

clean:
	rm -rf build build-*
