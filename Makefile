# make run   - install what is missing, build, start the program
# make test  - the same set-up, one minute of the fuzz targets (scripts/fuzz.sh),
#              then every test (ASan + UBSan, -Werror) under Xvfb, then the
#              tests of the engine's threaded packing and extraction under
#              ThreadSanitizer
# make test-file-managers - installs the real file managers, their Python
#              bindings and the Qt 5/KIO headers (scripts/setup.sh
#              --file-managers), builds Dolphin's drop-menu plugin and runs
#              the tests that drive each file manager under Xvfb; a file
#              manager that is missing is skipped with the reason
# make bench - build and run the benchmark programs
# make test-fresh - (as root) the README's test command in a fresh, minimal
#              Debian 12 root made by debootstrap (scripts/test-fresh.sh); CI
#              runs it, then `make test-file-managers` in the same root

JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
TSAN_BUILD ?= build-tsan
TSAN_TESTS = veskzipcore_zip_parallel_pack_tests veskzipcore_zip_extract_tests veskzipcore_stream_tests

.PHONY: setup build run test test-file-managers test-fresh bench clean

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/veskzip/veskzip ]; then $(BUILD)/veskzip/veskzip; \
	else echo "make run: the program is not built yet; libraries and tests are in $(BUILD)"; fi

test: setup
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_WERROR=ON -DVESK_FILE_MANAGERS=OFF
	cmake --build $(TEST_BUILD) -j $(JOBS)
	JOBS=$(JOBS) bash scripts/fuzz.sh 60
	cd $(TEST_BUILD) && LC_ALL=C.UTF-8 TZ=UTC xvfb-run -a ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE_THREAD=ON -DVESK_WERROR=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	for t in $(TSAN_TESTS); do \
	  LC_ALL=C.UTF-8 TZ=UTC TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/$$t --gtest_brief=1 || exit 1; done

test-file-managers:
	bash scripts/setup.sh --file-managers
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_WERROR=ON -DVESK_FILE_MANAGERS=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && LC_ALL=C.UTF-8 TZ=UTC xvfb-run -a ctest --output-on-failure -j $(JOBS) -L file-managers

test-fresh:
	bash scripts/test-fresh.sh

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)/CMakeFiles $(TEST_BUILD) $(TSAN_BUILD)
