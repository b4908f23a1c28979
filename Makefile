# Tidewell: the commands a newcomer needs. See README.md.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DTIDEWELL_WERROR=ON
endif

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@BUILD=$(BUILD) scripts/run

test: build
	scripts/with-xvfb ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Release build; the step against the plain step, a surface build and a
# headless frame, then a summary table.
bench: build
	$(BUILD)/tidewell-bench --benchmark_min_time=1

clean:
	rm -rf $(BUILD)
