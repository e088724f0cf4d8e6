# Thin wrapper around CMake so the README's commands are one word each.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

.PHONY: all deps example test test-sanitize fuzz-smoke acceptance acceptance-refresh bench install clean format format-check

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

# The converter fuzz targets (clang, libFuzzer, ASan and UBSan), each run on its seed
# corpus: the document and side-file targets for FUZZ_SECONDS with a dictionary made
# afresh from the dispatch tables (the copy in tests/fuzz is for longer runs by hand),
# the document target at the default verbosity and the picture target for half as
# long. A malformed RTF, a crash, a leak or a sanitizer report fails, and so does a
# scratch folder left behind in the run's own TMPDIR.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = papyrine_fuzz papyrine_aux_fuzz papyrine_verbose_fuzz papyrine_picture_fuzz
fuzz-smoke:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAPYRINE_FUZZ=ON -DPAPYRINE_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	python3 scripts/fuzz_dict.py --out $(FUZZ_BUILD)/papyrine.dict
	rm -rf $(FUZZ_BUILD)/tmp && mkdir -p $(FUZZ_BUILD)/tmp
	tmp=$$(cd $(FUZZ_BUILD)/tmp && pwd); for t in $(FUZZ_TARGETS); do \
	  seeds=doc; secs=$(FUZZ_SECONDS); opts=-dict=$(FUZZ_BUILD)/papyrine.dict; \
	  case $$t in \
	    papyrine_aux_fuzz) seeds=aux;; \
	    papyrine_verbose_fuzz) secs=$$(($(FUZZ_SECONDS) / 2)); opts="$$opts -close_fd_mask=2";; \
	    papyrine_picture_fuzz) seeds=picture; secs=$$(($(FUZZ_SECONDS) / 2)); opts=;; \
	  esac; \
	  rm -rf $(FUZZ_BUILD)/corpus-$$t && mkdir -p $(FUZZ_BUILD)/corpus-$$t && \
	  TMPDIR=$$tmp $(FUZZ_BUILD)/tests/fuzz/$$t $$opts -max_total_time=$$secs -timeout=20 \
	    -rss_limit_mb=4096 -artifact_prefix=$(FUZZ_BUILD)/ -print_final_stats=1 $(FUZZ_BUILD)/corpus-$$t \
	    tests/fuzz/corpus/$$seeds 2>$(FUZZ_BUILD)/fuzz-$$t.log || { tail -60 $(FUZZ_BUILD)/fuzz-$$t.log; exit 1; }; \
	  grep -E '^(stat::number_of_executed_units|Done)' $(FUZZ_BUILD)/fuzz-$$t.log; \
	done
	@left=$$(ls -A $(FUZZ_BUILD)/tmp); [ -z "$$left" ] || { echo "left behind in $(FUZZ_BUILD)/tmp: $$left"; exit 1; }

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

# One style for the whole tree (.clang-format); the generated tables keep
# the generator's layout. `make format` rewrites the files, `make format-check` only
# reports the ones that differ and fails.
FORMAT_FILES = $(shell git ls-files -- '*.cpp' '*.h' ':!:converter/text/encode_tables.*' ':!:converter/text/compose_table.*' ':!:converter/text/cm_metrics.*')

format:
	clang-format -i $(FORMAT_FILES)

format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
