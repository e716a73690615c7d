# Front door: `make test` and `make run` (see README.md).
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
IMAGES ?=

.PHONY: all deps build test test-asan run bench clean

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORROWLATCH_SANITIZE=ON -DMORROWLATCH_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/cpu_bench

run: build
	@echo "The program itself is not built yet; only the 68000 interpreter and its tools are."
	@exit 1

clean:
	rm -rf $(BUILD) build-asan
