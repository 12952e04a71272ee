# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
# Many tests spend their time waiting on real-time video, timers and peers rather than computing:
# twice as many at once as there are cores keeps the cores busy.
TEST_JOBS ?= $(shell expr $(JOBS) \* 2)

.PHONY: run test test-release bench fuzz tsan deps fuzzdeps release releaseall testbuild fuzzbuild tsanbuild clean

deps:
	scripts/install-deps

# The optimised tree: `make run` builds what a station gets (the programs and what they load);
# the benchmarks and `make test-release` build the rest of the tree too.
release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release --target programs -j $(JOBS)

releaseall: release
	cmake --build build/release -j $(JOBS)

# The sanitizer tree keeps line tables only: its reports name files and lines, and the tree builds
# in less time than with full debugging information.
testbuild: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DV_SANITIZE=ON \
	  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
	cmake --build build/test -j $(JOBS)

run: release
	scripts/run-station build/release/bin

# Every test, in the sanitizer tree. The tests run without the capability to set the clock, so none
# of them can change it.
test: testbuild
	cd build/test && setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
	  env QT_QPA_PLATFORM=offscreen \
	      ASAN_OPTIONS=detect_leaks=1 \
	      LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	      UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

# The same tests in the optimised tree that `make run` builds, where faults that depend on the
# allocator's reuse of memory or on the programs' own speed show. Apart from `make test`, which
# must stay within CI's time on two cores.
test-release: releaseall
	cd build/release && setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
	  env QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

# The benchmarks on the release tree, one program per figure, then the replay benchmarks of the
# folders (each in a directory of its own, on the offscreen platform); not part of the tests.
REPLAY_BENCHES = hexley_bench pellam_bench kelvo_replay_bench kelvo_replay_host_bench kelvo_replay_dv_bench
bench: releaseall
	cd build/release/bin && for figure in relay idle memory startup strelka; do \
	  setpriv --bounding-set=-sys_time --inh-caps=-sys_time ./bench_$$figure || exit 1; \
	done
	for program in $(REPLAY_BENCHES); do \
	  echo "$$program:"; dir=$$(mktemp -d) && (cd $$dir && \
	    setpriv --bounding-set=-sys_time --inh-caps=-sys_time env QT_QPA_PLATFORM=offscreen \
	      $(CURDIR)/build/release/bin/$$program) || exit 1; rm -rf $$dir; \
	done

# The link tests and the window system's under ThreadSanitizer, in a tree of their own: races
# between a port's users and its service threads, or a window's thread and the backend's, show
# there. Not part of `make test`. Each test runs in a process of its own (scripts/run-each-test);
# a race or a lock cycle fails it.
TSAN_TESTS = vcore_net_tests kelvo_app_net_tests platform_user_tests
tsanbuild: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DV_TSAN=ON \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
	cmake --build build/tsan --target $(TSAN_TESTS) -j $(JOBS)

tsan: tsanbuild
	cd build/tsan/bin && for program in $(TSAN_TESTS); do \
	  setpriv --bounding-set=-sys_time --inh-caps=-sys_time env QT_QPA_PLATFORM=offscreen \
	    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    $(CURDIR)/scripts/run-each-test ./$$program $(JOBS) || exit 1; \
	done

# Every fuzz target in a clang tree of its own, each for FUZZ_SECONDS (a minute unless given, as in
# `make fuzz FUZZ_SECONDS=600`), FUZZ_JOBS at once; FUZZ_TARGETS picks some by name. Not part of
# the tests, which run each target's kept inputs once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
FUZZ_TARGETS ?=

fuzzdeps:
	scripts/install-deps fuzz

fuzzbuild: fuzzdeps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DV_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build build/fuzz --target fuzz_targets fenrow_dv -j $(JOBS)
	@# The DV library unloads only without unique symbols, which g++ makes unless told not to.
	@if nm -D build/fuzz/bin/fenrow_dv.so | grep -q ' u '; then \
	  echo "fenrow_dv.so has unique symbols: it would stay loaded"; exit 1; fi

fuzz: fuzzbuild
	scripts/run-fuzz build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf build
