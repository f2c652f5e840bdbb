# make run   - install what is missing, build, start the program
# make test  - the same set-up, one minute of the fuzz targets (scripts/fuzz.sh),
#              then every test (ASan + UBSan, -Werror) under Xvfb
# make bench - build and run the benchmark programs

JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: setup build run test bench clean

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/veskzip/veskzip ]; then $(BUILD)/veskzip/veskzip; \
	else echo "make run: the program is not built yet; libraries and tests are in $(BUILD)"; fi

test: setup
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	JOBS=$(JOBS) bash scripts/fuzz.sh 60
	cd $(TEST_BUILD) && LC_ALL=C.UTF-8 TZ=UTC xvfb-run -a ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)/CMakeFiles $(TEST_BUILD)
