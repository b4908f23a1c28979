# Tidewell: the commands a newcomer needs. See README.md.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DTIDEWELL_WERROR=ON
endif

.PHONY: all deps test-deps package-deps arm64-deps fuzz-deps build test-build run test bench sanitize lint clang \
	test-arm64 fuzz install package dist clean docs-pictures

all: build

deps:
	@scripts/install-deps build

# The install tests make a package too, and the web tests (ctest -L web)
# build their own copy of the site and drive it in a browser.
test-deps:
	@scripts/install-deps build test package web

package-deps:
	@scripts/install-deps build package

arm64-deps:
	@scripts/install-deps arm64

fuzz-deps:
	@scripts/install-deps fuzz

# A build folder keeps the options it was configured with: make build
# configures a new folder with no tests or benchmarks (so it needs neither
# test library), and after make test it goes on building them with the rest.
# Targets that need the tests turn them on.
WITH_TESTS = -DBUILD_TESTING=ON -DTIDEWELL_BENCH=ON
configure = cmake -S . -B "$(1)" -DCMAKE_BUILD_TYPE=Release $(2) $(CMAKE_FLAGS)

build: deps
	$(call configure,$(BUILD))
	cmake --build "$(BUILD)" -j $(JOBS)

test-build: test-deps
	$(call configure,$(BUILD),$(WITH_TESTS))
	cmake --build "$(BUILD)" -j $(JOBS)

run: build
	@BUILD="$(BUILD)" scripts/run

test: test-build
	scripts/with-xvfb ctest --test-dir "$(BUILD)" --output-on-failure -j $(JOBS)

# The docs' pictures from today's build: docs/tidewell.png (the capture
# tool's frame 600), docs/tidewell-web.png (the page paused on frame 600
# in headless Chromium, which the picture test holds docs/ to), and the
# pool look's at frames 1, 300 and 600 and from under the surface.
docs-pictures: test-build
	scripts/docs-pictures "$(BUILD)"

# Release build; the step against the plain step, a surface build and a
# headless frame, then a summary table; then the running program against the
# same program with the plain step, on a private X server; then what writing
# the frames costs the capture (600 frames at two sizes, four outputs); the
# videos side by side (built in and piped, on 15 and 7 CPUs); then
# the web edition's step, page and size (bench/web-timing).
bench: test-build
	"$(BUILD)/tidewell-bench" --benchmark_min_time=1
	scripts/with-xvfb bench/program-timing "$(BUILD)"
	bench/capture-timing "$(BUILD)"
	bench/video-timing "$(BUILD)"
	bench/web-timing "$(BUILD)" "$(WEB_BUILD)"

# AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite but the
# browser's (the page is WebAssembly, which the sanitizers do not see), then
# the real program on a private X server with every key and several sizes.
SANITIZE_BUILD ?= build-sanitize
sanitize: test-deps
	cmake -S . -B "$(SANITIZE_BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEWELL_SANITIZE=ON $(WITH_TESTS) $(CMAKE_FLAGS)
	cmake --build "$(SANITIZE_BUILD)" -j $(JOBS)
	scripts/sanitize-env scripts/with-xvfb ctest --test-dir "$(SANITIZE_BUILD)" --output-on-failure -j $(JOBS) -LE 'soak|browser'
	SECONDS_TO_RUN=3 scripts/sanitize-env scripts/with-xvfb scripts/exercise-window "$(SANITIZE_BUILD)/tidewell"

# clang-tidy over the native and web sources (.clang-tidy), clang-format's
# check over the C++, ESLint over the JavaScript (its pinned packages set up
# by tests/web/setup in the build folder, as for the web tests).
lint: test-build
	scripts/lint "$(BUILD)"

# Everything built with clang, warnings as errors, then the unit tests (the
# water's identity tests among them) on clang's code. The _FORTIFY_SOURCE
# given first stands for a toolchain that predefines it, as Ubuntu's does.
CLANG_BUILD ?= build-clang
clang: test-deps
	cmake -S . -B "$(CLANG_BUILD)" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DTIDEWELL_WERROR=ON \
		-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3 $(WITH_TESTS) $(CMAKE_FLAGS)
	cmake --build "$(CLANG_BUILD)" -j $(JOBS)
	ctest --test-dir "$(CLANG_BUILD)" --output-on-failure -j $(JOBS) -L unit

# The water library and its tests cross-built for 64-bit ARM (GoogleTest from
# its sources) and run under qemu: the same water as here, to the bit.
ARM64_BUILD ?= build-arm64
test-arm64: arm64-deps
	cmake -S . -B "$(ARM64_BUILD)" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
		-DTIDEWELL_WATER_ONLY=ON -DBUILD_TESTING=ON -DTIDEWELL_GTEST_SOURCE=/usr/src/googletest \
		-DTIDEWELL_WERROR=ON -DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3 $(CMAKE_FLAGS)
	cmake --build "$(ARM64_BUILD)" -j $(JOBS)
	ctest --test-dir "$(ARM64_BUILD)" --output-on-failure -j $(JOBS)

# libFuzzer on what users type: tidewell-capture's command line, the key
# script, the drop script, and the page's link (fuzz/). Built with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in $(FUZZ_BUILD)/ (the fuzz
# targets and the GL-free libraries under them, nothing else); the four run at once
# for FUZZ_SECONDS each, sharing the CPUs, on corpora in $(FUZZ_BUILD)/
# seeded from fuzz/corpus/. An input that breaks one is kept in
# $(FUZZ_BUILD)/fuzz-crashes/ and fails the target (scripts/fuzz).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
fuzz: fuzz-deps
	cmake -S . -B "$(FUZZ_BUILD)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTIDEWELL_FUZZ=ON \
		$(CMAKE_FLAGS)
	cmake --build "$(FUZZ_BUILD)" -j $(JOBS) --target capture_options_fuzz key_script_fuzz drop_script_fuzz page_link_fuzz
	scripts/fuzz "$(FUZZ_BUILD)" $(FUZZ_SECONDS)

# make install [PREFIX=/usr/local] [DESTDIR=/some/root]: installs what make
# build last built, and builds nothing itself, so that sudo make install
# leaves the build folder to its owner. CMake writes its list of installed
# files into the build folder; as root, it is handed back to that owner.
PREFIX ?= /usr/local
install:
	@test -x "$(BUILD)/tidewell" && test -x "$(BUILD)/tidewell-capture" || \
		{ echo "make install: nothing built in $(BUILD)/; run make build first (as yourself, not as root)" >&2; exit 1; }
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)"
	@if [ "$$(id -u)" -eq 0 ]; then chown --reference="$(BUILD)" "$(BUILD)/install_manifest.txt" || true; fi

# A Debian package in $(BUILD)/ (dependencies from dpkg-shlibdeps).
package: package-deps build
	cd "$(BUILD)" && cpack -G DEB

# The version is project()'s in CMakeLists.txt.
VERSION := ${shell sed -n 's/^project(tidewell VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt}

# $(BUILD)/tidewell-$(VERSION).tar.gz: the committed tree (HEAD) and nothing
# else, so uncommitted changes and build output stay out of it.
dist:
	@git rev-parse --git-dir >/dev/null 2>&1 || { echo "error: make dist archives a git checkout's HEAD; this is not one" >&2; exit 1; }
	@git diff --quiet HEAD -- || echo "note: uncommitted changes are not in the tarball" >&2
	mkdir -p "$(BUILD)"
	git archive --format=tar.gz --prefix=tidewell-$(VERSION)/ -o "$(BUILD)/tidewell-$(VERSION).tar.gz" HEAD
	@echo "$(BUILD)/tidewell-$(VERSION).tar.gz"

clean: clean-web
	rm -rf "$(BUILD)" "$(SANITIZE_BUILD)" "$(CLANG_BUILD)" "$(ARM64_BUILD)" "$(FUZZ_BUILD)"

# The web edition: built by CMake with Emscripten's toolchain in
# $(WEB_BUILD)/, the static site in $(WEB_BUILD)/site/ (docs/web.md).
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
.PHONY: web-deps web npm serve-web clean-web

web-deps:
	@scripts/install-deps web

# The first build configures $(WEB_BUILD)/ (scripts/build-web); after that
# CMake's own build, which configures again by itself when a CMake file has
# changed, and compiles and copies only what has: configuring is most of the
# time of a build with nothing to do. Another TIDEWELL_WERROR configures anew.
WEB_WERROR = $(or $(TIDEWELL_WERROR),OFF)
web: web-deps
	@if grep -qsx 'TIDEWELL_WERROR:BOOL=$(WEB_WERROR)' "$(WEB_BUILD)/CMakeCache.txt"; then \
		NODE_PATH="$${NODE_PATH:-/usr/share/nodejs}" cmake --build "$(WEB_BUILD)" -j $(JOBS) >"$(WEB_BUILD)/build.log" 2>&1 \
			|| { cat "$(WEB_BUILD)/build.log" >&2; exit 1; }; \
	else \
		TIDEWELL_WERROR=$(WEB_WERROR) scripts/build-web "$(WEB_BUILD)"; \
	fi
	@echo "The site is in $(WEB_BUILD)/site/; serve it with: make serve-web (or node web/serve.mjs $(WEB_BUILD)/site $(WEB_PORT))"

# The npm package of the <tidewell-water> element, which make web builds too:
# $(WEB_BUILD)/tidewell-$(VERSION).tgz (web/element/README.md).
npm: web
	@echo "The package is $(WEB_BUILD)/tidewell-$(VERSION).tgz"

# Serves $(WEB_BUILD)/site/ on 127.0.0.1:$(WEB_PORT) (0: a free port) and
# prints the address; Ctrl-C stops it, and make with it, successfully. On a
# terminal the server runs as a job of its own (bash -m) that has the
# terminal, so that Ctrl-C reaches the server alone, which stops and exits 0,
# and make, which never sees the interrupt, ends as the server did.
serve-web: web
	@if [ -t 0 ]; then \
		exec bash -mc 'node web/serve.mjs "$$0" "$$1"' "$(WEB_BUILD)/site" "$(WEB_PORT)"; \
	else \
		exec node web/serve.mjs "$(WEB_BUILD)/site" $(WEB_PORT); \
	fi

clean-web:
	rm -rf "$(WEB_BUILD)"
