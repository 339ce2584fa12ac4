# Thin front for CMake. `make build` leaves build/bin/TarnikS1.dll and build/bin/qordex.exe,
# and their x64 builds in build/bin64/ (from the tree build/x64); `make test` builds and runs
# every test of both under Wine; `make status` runs `qordex status` in the sandbox prefix;
# `make bench` runs the benchmark there and prints its tables, then the window's start to a full list (BENCH_ARGS passes --samples,
# --passes, --seconds); `make dist` packs both builds, the SDK and the two MSI packages into
# build/dist/TarnikS1-VERSION.zip (SIGN_CERT=FILE SIGN_KEY=FILE sign every module and package);
# `make catalogue` writes docs/catalogue.md and the SDK's sdk/advice/TarnikS1.advice.json from the
# knowledge table and the library's table;
# `make repro` builds that release from two fresh clones of HEAD at different paths (in
# build/repro) and compares every file it writes; `make window-screenshot` takes the window's
# screenshot in docs/window.md again.
# BUILD names another build tree (each has its own Wine prefixes).
BUILD ?= build
JOBS ?= $(shell nproc)
# Tests at once: one per prefix of the test bed's beds (TARNIK_TEST_BEDS, 3 beds of two), and
# the checks that need no prefix of their own beside them.
TEST_JOBS ?= 8

.PHONY: bootstrap release-tools configure build test status bench bench-window window-screenshot catalogue dist repro clean

# What the build and the test bed need; release-tools adds what the release and its tests need.
bootstrap:
	@scripts/bootstrap.sh

release-tools:
	@scripts/bootstrap.sh --release $(BUILD)

configure: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: release-tools build
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

status: build
	@tests/testbed/testbed.sh $(BUILD)/testbed setup
	@tests/testbed/testbed.sh $(BUILD)/testbed run win64 default $(BUILD)/bin/qordex.exe status; \
	  rc=$$?; tests/testbed/testbed.sh $(BUILD)/testbed teardown; exit $$rc

bench: build
	@echo "Machine: nproc $$(nproc), $$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $$(wine --version)"
	@tests/testbed/testbed.sh $(BUILD)/testbed setup
	@tests/testbed/testbed.sh $(BUILD)/testbed run win64 default $(BUILD)/bin/bench.exe $(BENCH_ARGS); \
	  rc=$$?; tests/testbed/testbed.sh $(BUILD)/testbed teardown; exit $$rc
	@$(MAKE) --no-print-directory bench-window

# The window's time from start to a full list, on an X display of its own.
bench-window: release-tools build
	@tests/testbed/testbed.sh $(BUILD)/testbed setup
	@tests/window/xvfb.sh $(BUILD)/testbed start
	@tests/window/xvfb.sh $(BUILD)/testbed run tests/testbed/testbed.sh $(BUILD)/testbed run win64 default $(BUILD)/bin/window_bench.exe; \
	  rc=$$?; tests/testbed/testbed.sh $(BUILD)/testbed teardown; tests/window/xvfb.sh $(BUILD)/testbed stop; exit $$rc

# The screenshot in docs/window.md, taken again by the window's tests (x86, 64-bit prefix).
window-screenshot: release-tools build
	@cd $(BUILD) && ctest -R 'window_tests.win64.default' --output-on-failure
	@cp $(BUILD)/screenshots/x86-win64-96-main.png docs/window-main.png

catalogue: build
	@tests/testbed/testbed.sh $(BUILD)/testbed setup
	@tests/testbed/testbed.sh $(BUILD)/testbed run win64 default $(BUILD)/bin/catalogue_doc.exe > $(BUILD)/catalogue.md.new && \
	  tests/testbed/testbed.sh $(BUILD)/testbed run win64 default $(BUILD)/bin/catalogue_doc.exe advice > $(BUILD)/advice.json.new; \
	  rc=$$?; tests/testbed/testbed.sh $(BUILD)/testbed teardown; \
	  if [ $$rc -eq 0 ]; then mv $(BUILD)/catalogue.md.new docs/catalogue.md; mv $(BUILD)/advice.json.new sdk/advice/TarnikS1.advice.json; \
	    echo "docs/catalogue.md and sdk/advice/TarnikS1.advice.json written"; fi; exit $$rc

dist: release-tools build
	@SIGN_CERT="$(SIGN_CERT)" SIGN_KEY="$(SIGN_KEY)" scripts/dist.sh $(BUILD)

repro: release-tools
	@scripts/repro-check.sh $(BUILD)/repro

clean:
	rm -rf $(BUILD)
