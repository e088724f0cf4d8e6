# Thin wrapper around CMake so the README's commands are one word each.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

.PHONY: all deps example test test-sanitize acceptance acceptance-refresh bench install clean

all:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The Debian packages the build and the whole test suite need (run as root).
deps:
	apt-get update && apt-get install -y --no-install-recommends $$(grep -v '^#' .ci/packages)

# Builds and converts the bundled example into examples/example.rtf.
example: all
	./$(BUILD)/papyrine examples/example.tex
	@echo "wrote examples/example.rtf"

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DPAPYRINE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Real documents converted, opened in LibreOffice and measured against LaTeX's own
# output; fails when a document falls below its floor (tests/documents/floors.json).
acceptance: all
	python3 tests/documents/acceptance.py --build $(BUILD)

# Remakes the LaTeX fixtures of the acceptance documents (needs the TeX packages
# listed in tests/documents/SOURCES.md; CI does not run this).
acceptance-refresh:
	python3 tests/documents/acceptance.py --refresh

bench: all
	./$(BUILD)/bench/papyrine_bench

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
