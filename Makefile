# The two commands of the README, plus the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)
# Many tests spend their time waiting (timeouts, child processes, loopback
# peers, the window tests' frames), so the suite runs twice as many tests at
# once as there are cores, plus four, and at most 20: past that the window
# tests (each a program with its own software renderer) starve one another.
TEST_JOBS ?= $(shell n=$$(( $(JOBS) * 2 + 4 )); [ $$n -gt 20 ] && n=20; echo $$n)

.PHONY: run test bench build setup clean sanitize tsan fuzz

setup:
	@scripts/bootstrap

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_JOBS=$(JOBS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/orvantis --demo

test: build
	cd $(BUILD) && JOBS=$(JOBS) ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# Runs the benchmark programs CMake lists (bench/CMakeLists.txt), every one of
# them: a program fails when it ends badly, when one of its benchmarks reports
# an error (its own check, or SkipWithError) or when it runs none, and `make
# bench` then fails, naming the programs (each names its benchmarks). Without
# a display they run on a virtual X server of their own, as the window tests
# do: the start-up benchmarks start the whole program.
BENCH_DISPLAY = $(if $(DISPLAY),,tests/support/xvfb_run.sh -a -s "-screen 0 1440x900x24")
bench: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target benches
	@failed=; for b in $$(cat $(BUILD)/bench/programs.txt); do \
	  echo "== $$b"; $(BENCH_DISPLAY) $$b --benchmark_min_time=0.2 || failed="$$failed $${b##*/}"; done; \
	  if [ -n "$$failed" ]; then echo "make bench: these benchmark programs failed:$$failed" >&2; exit 1; fi

# The whole suite under AddressSanitizer and UBSan, in its own build folder.
ASAN_BUILD ?= build-asan
sanitize: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_JOBS=$(JOBS) -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF -DORV_WERROR=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200

# The threaded components' tests under ThreadSanitizer, in their own build
# folder: base, data, script and engine whole, and the app's tests whose work
# runs on worker threads (the program itself too: the background alert tests
# start it, and the window tests below open its window and end it by its own
# close and by signals while its workers wake it). tests/tsan.supp names the
# libraries' own hand-offs that ThreadSanitizer cannot see (they are not built
# with it).
TSAN_BUILD ?= build-tsan
TSAN_APP_TESTS ?= ^(ScreenWorker|ScreenRun|ChartScripts|LabBatchRun|LabEvaluate|LogoIntake|LogoStoreFixture|OverviewRefresh|HubEvents|PyWatch|Shutdown|SaveNow|AlertDaemon)\.
TSAN_WINDOW_TESTS ?= ^(app_window_demo_screenshot|window_closes_on_SIG(TERM|INT|HUP))$$
tsan: setup
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_JOBS=$(JOBS) -DORV_TSAN=ON -DORV_BUILD_BENCH=OFF -DORV_WERROR=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_base test_data test_script test_engine test_app orvantis window_check
	cd $(TSAN_BUILD) && export TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1 && \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200 -L '^(base|data|script|engine)$$' && \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200 -L '^app$$' -R '$(TSAN_APP_TESTS)' && \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200 -R '$(TSAN_WINDOW_TESTS)' && \
	  ctest --output-on-failure -R '^lazy_libraries$$'

# The fuzz targets under clang's libFuzzer with the sanitizers, in their own
# build folder where everything is built with clang (each fuzzer links the
# libraries its replay in `make test` links); each runs for FUZZ_SECONDS,
# FUZZ_JOBS at once.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= $(JOBS)
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_JOBS=$(JOBS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DORV_LIBFUZZER=ON -DORV_FUZZ_SECONDS=$(FUZZ_SECONDS) -DORV_PCH=OFF -DORV_BUILD_BENCH=OFF -DORV_WERROR=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(FUZZ_JOBS) -L '^fuzz$$'

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

# Plants one fault at a time in FILE and lists those its component's tests let
# through (tests/checks/mutants.py; CONTRIBUTING.md says how to read the list).
.PHONY: mutants
MUTANTS_BUILD ?= build-mutants
mutants: setup
	python3 tests/checks/mutants.py --build $(MUTANTS_BUILD) $(foreach t,$(TEST),--test $(t)) \
	  $(if $(LIMIT),--limit $(LIMIT)) $(if $(LINES),--lines $(LINES)) $(if $(RERUN),--rerun $(RERUN)) \
	  $(if $(MUTANT_JOBS),--jobs $(MUTANT_JOBS)) $(MUTANTS_ARGS) $(FILE)
