# Tidewell: the commands a newcomer needs. See README.md.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DTIDEWELL_WERROR=ON
endif

.PHONY: all deps test-deps package-deps build run test bench sanitize lint install package clean

all: build

deps:
	@scripts/install-deps build

# Listed before build wherever it is needed, so the test libraries are there
# when the build is configured.
test-deps:
	@scripts/install-deps build test package

package-deps:
	@scripts/install-deps build package

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@BUILD=$(BUILD) scripts/run

test: test-deps build
	scripts/with-xvfb ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Release build; the step against the plain step, a surface build and a
# headless frame, then a summary table; then the running program against the
# same program with the plain step, on a private X server. Then the web
# edition's step, page and size (bench/web-timing).
bench: test-deps build
	$(BUILD)/tidewell-bench --benchmark_min_time=1
	scripts/with-xvfb bench/program-timing $(BUILD)
	bench/web-timing $(BUILD) $(WEB_BUILD)

# AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite, then
# the real program on a private X server with every key and several sizes.
SANITIZE_BUILD ?= build-sanitize
sanitize: test-deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	scripts/sanitize-env scripts/with-xvfb ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -LE soak
	SECONDS_TO_RUN=3 scripts/sanitize-env scripts/with-xvfb scripts/exercise-window $(SANITIZE_BUILD)/tidewell

# make install [PREFIX=/usr/local] [DESTDIR=/some/root]
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/ (dependencies from dpkg-shlibdeps).
package: package-deps build
	cd $(BUILD) && cpack -G DEB

# clang-tidy over the sources (.clang-tidy).
lint: test-deps build
	scripts/lint $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

# The web edition: a static site in $(WEB_BUILD)/ (README: In the browser).
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
.PHONY: web-deps web serve-web clean-web

web-deps:
	@scripts/install-deps web

web: web-deps
	web/build $(WEB_BUILD)

# Serves $(WEB_BUILD)/ on 127.0.0.1:$(WEB_PORT) (0: a free port) and prints
# the address.
serve-web: web
	node web/serve.mjs $(WEB_BUILD) $(WEB_PORT)

# make test runs the web tests (ctest -L web) too; they build their own copy
# of the site.
test-deps: web-deps

clean: clean-web
clean-web:
	rm -rf $(WEB_BUILD)
