# The two commands of the README: `make test` and `make demo`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
WINE_ENV := source scripts/wine-env.sh

.PHONY: test demo setup native windows test-native test-windows test-fuzz bench clean

setup:
	bash scripts/setup.sh

native: setup
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

windows: setup
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

test-native: native
	ctest --preset native

test-windows: windows
	$(WINE_ENV); wine_start; ctest --preset windows

# Each fuzz target for FUZZ_SECONDS (60 by default), side by side.
test-fuzz: setup
	bash scripts/fuzz.sh

test: test-native test-windows test-fuzz

demo: windows
	bash scripts/demo.sh

bench: native
	bash bench/run.sh

clean:
	rm -rf build
