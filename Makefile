# A thin front of CMake; see README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CCACHE     := $(shell command -v ccache 2>/dev/null)
# The cache keys on paths relative to the checkout, so a fresh clone elsewhere on the
# same machine reuses what an earlier build compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE_ARGS := -G Ninja $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: all deps build test demo soak asan asan-build bench fuzz format clean references

all: build

deps:
	@scripts/install-deps.sh

# Configuring needs the packages in place, also under make -j.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# CTest starts the longest cases first by the times of the last run in the folder; a
# fresh folder takes the kept times of a whole run, so its longest cases do not start
# last and hold up the end (refresh them with scripts/case-costs.sh after a run).
%/Testing/Temporary/CTestCostData.txt:
	mkdir -p $(@D)
	cp tests/support/$(if $(findstring $(ASAN_BUILD),$*),asan,release)-case-costs.txt $@

test: build | $(BUILD)/Testing/Temporary/CTestCostData.txt
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The demo builds only what it runs (the group `demo_programs`: programs, libraries
# and data, no test); `make test` builds the rest.
demo: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target demo_programs
	@scripts/demo.sh $(BUILD) $(if $(GUI),--gui)

# The fault campaign at scale: SEEDS seeds, JOBS at a time, each with simulators and
# user folders of its own (tests/campaign). The log holds every seed's steps.
# LOAD busy processes of the soak's own keep the machine loaded while it runs.
SEEDS ?= 200
LOAD  ?= 0
soak: build
	$(BUILD)/tests/campaign-soak --seeds $(SEEDS) --jobs $(JOBS) --load $(LOAD) --log $(BUILD)/soak.log

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_ARGS) -DCMAKE_BUILD_TYPE=Debug -DQUILLON_WERROR=ON -DQUILLON_SANITIZE=ON

asan-build: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The fault campaign's seeds (also those run against a stand-in or killed in the middle) stay out: which of a seed's faults end in a time-out
# depends on the program's speed, so under the sanitizers a seed waits out minutes
# of time limits, while the dolvar road it drives runs sanitized in the e2e cases.
asan: asan-build | $(ASAN_BUILD)/Testing/Temporary/CTestCostData.txt
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/sanitized_tests.lsan \
	    ctest --output-on-failure -j $(JOBS) --timeout 600 -E '^Campaign[A-Za-z]*/(DolvarSeed|AgainstStandIn|ChildDeath)\.'

# Every benchmark, then each goal timed beside its anchor (bench/side_by_side.sh).
bench: build
	@scripts/install-deps.sh bench
	@set -e; for b in $(BUILD)/bench/*_bench; do "$$b"; done
	@bench/side_by_side.sh $(BUILD)

# FUZZ_TIME seconds a target (60 by default); CI runs each a few seconds, so that a
# target that no longer builds or crashes at once fails the check.
fuzz:
	@scripts/install-deps.sh fuzz
	@JOBS=$(JOBS) scripts/fuzz.sh

# After a deliberate change of a shipped sample or the kept download log: the cases
# that compare with them leave what the code makes now under $(BUILD)/made/, and
# this copies it over the references, for review in the diff. No test writes them.
REFERENCE_CASES := ShippedSampleTest|StageBShippedLcdFiles|SimFixture.DownloadLogKeepsItsFormat
references: build
	rm -rf $(BUILD)/made
	-cd $(BUILD) && ctest -R '$(REFERENCE_CASES)' -j $(JOBS) --timeout 300 >/dev/null
	cp -R $(BUILD)/made/. .
	git status --short

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
