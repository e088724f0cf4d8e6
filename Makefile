# Thin wrapper around CMake so the README's commands are one word each.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

.PHONY: all deps example test test-sanitize acceptance acceptance-refresh bench install clean format format-check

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

# The suite is configured only where GoogleTest is installed.
NO_GTEST := make test needs GoogleTest: install the Debian package libgtest-dev (apt-get install libgtest-dev)

test: all
	@test -f $(BUILD)/tests/CTestTestfile.cmake || { echo "$(NO_GTEST)" >&2; exit 1; }
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DPAPYRINE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@test -f $(ASAN_BUILD)/tests/CTestTestfile.cmake || { echo "$(NO_GTEST)" >&2; exit 1; }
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

# One style for the whole tree (.clang-format); the generated code-page tables keep
# the generator's layout. `make format` rewrites the files, `make format-check` only
# reports the ones that differ and fails.
FORMAT_FILES = $(shell git ls-files -- '*.cpp' '*.h' ':!:converter/text/encode_tables.*' ':!:converter/text/compose_table.*')

format:
	clang-format -i $(FORMAT_FILES)

format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
