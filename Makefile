# make run: set up, build and start Rakuda.  make test: set up, build and run every test.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps browser-deps configure build run test lint format format-check sanitize tsan bench clean package deb dist \
	extension

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Without a display the window could not be seen (the program would wait offscreen): the
# command-line front end's help is shown instead.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then $(BUILD)/app/rakuda; else \
		echo "no display (DISPLAY, WAYLAND_DISPLAY): the window needs one; rakuda-cli instead:"; \
		$(BUILD)/cli/rakuda-cli --help; fi

test: build browser-deps
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# What the browser extension's tests need beyond the build: Debian's chromium and node, and
# the npm packages of tests/browser (again only when its lock file changed). Without npm the
# tests say they are skipped.
browser-deps:
	@scripts/install-deps.sh debian-packages-browser.txt
	@$(MAKE) -s --no-print-directory tests/browser/node_modules/.package-lock.json

tests/browser/node_modules/.package-lock.json: tests/browser/package-lock.json
	@if command -v npm > /dev/null; then cd tests/browser && \
		npm ci --ignore-scripts --no-audit --no-fund --loglevel=error; \
	else echo "npm is missing: the browser tests will be skipped"; fi

# The browser extension for Chromium and Firefox: $(BUILD)/browser/rakuda-VERSION.zip and .xpi.
extension: configure
	@cmake --build $(BUILD) --target extension
	@ls $(BUILD)/browser/rakuda-*.zip $(BUILD)/browser/rakuda-*.xpi

# The naming rules of .clang-tidy (clang-tidy over the core, ui and cli folders).
lint: build
	@cmake --build $(BUILD) --target lint

# The layout of .clang-format over every C++ file of the tree: format-check fails on a drift
# (CI runs it), format rewrites the files.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt \
		$(MAKE) test BUILD=build-asan CMAKE_FLAGS=-DRAKUDA_SANITIZE=ON

# The engine's tests (workers, controller, whole runs with stops) under ThreadSanitizer. A
# worker that the stop procedure cut off may outlive its test by design: no leak reports.
tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAKUDA_TSAN=ON \
		-DRAKUDA_BENCH=OFF > /dev/null
	@cmake --build build-tsan -j $(JOBS) --target engine_tests rakuda-cli
	@TSAN_OPTIONS="halt_on_error=1 report_thread_leaks=0" build-tsan/tests/engine_tests

# Benchmarks against curl, wget and aria2 on local peers (not part of make test).
bench: build
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan dist

# The release folder and tarball dist/rakuda-VERSION[.tar.gz]: setup, its setup.inf, the
# programs, the help pages and the icon; ./setup there installs them.
package: build
	@scripts/make-package.sh $(BUILD) dist

# The source release dist/rakuda-VERSION-src.tar.gz: the committed tree (git archive).
dist:
	@scripts/make-dist.sh dist

# The Debian package dist/rakuda_VERSION_ARCH.deb (CPack, dependencies from shlibdeps).
deb: build
	@cd $(BUILD) && cpack -G DEB -B $(CURDIR)/dist > /dev/null && rm -rf $(CURDIR)/dist/_CPack_Packages
	@ls dist/*.deb

# libFuzzer runs of the converter, the parser and the frame tree (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), FUZZ_SECONDS each, in build-fuzz; make test replays their seeds.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@scripts/install-deps.sh debian-packages-fuzz.txt
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DRAKUDA_FUZZ=ON -DRAKUDA_TESTS=OFF -DRAKUDA_BENCH=OFF > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target rakuda-fuzz
	@fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Throughput of the encoding converter beside iconv and nkf -s, and of the link parser, on a
# generated Japanese corpus (not part of make test).
.PHONY: bench-extract
bench-extract: build
	@$(BUILD)/bench/extract/rakuda-bench-extract

# Time per URL of every URL list operation at 10,000, 100,000 and 1,000,000 URLs (not part
# of make test).
.PHONY: bench-list
bench-list: build
	@$(BUILD)/bench/rakuda-bench-list
