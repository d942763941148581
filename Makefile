# The two commands that matter: `make demo` and `make test`. Both install what
# they need on a fresh Debian machine first.
JOBS ?= $(shell nproc)

.PHONY: all deps build build-sanitize test test-sanitize demo clean fuzz package

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

build-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

# Every label (unit, store, engine, api, desktop, ui, e2e), then the core
# again under the address and undefined-behaviour sanitizers.
test: build build-sanitize
	ctest --preset default -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

demo: build
	bash scripts/demo.sh

# The Debian package, made by CPack from a build of its own that leaves out
# --automation (the test builds let WebDriver in) and builds only what ships:
# build-release/package/quorvel_<version>_<arch>.deb. scripts/package_check.sh
# installs it on this machine, runs it and removes it again.
package: deps
	cmake --preset release
	cmake --build --preset release --target quorvel quorvel_icon -j $(JOBS)
	cd build-release && cpack

# The libFuzzer targets of fuzz/ (clang, address and undefined-behaviour
# sanitizers), apart from the build and the tests: FUZZ_RUNS executions of
# each of FUZZ_TARGETS (all when empty), e.g. `make fuzz FUZZ_RUNS=10000000`
# or `make fuzz FUZZ_TARGETS="policy_json stored_json"`; fuzz/README.md has
# the rest.
FUZZ_RUNS ?= 1000000
FUZZ_TARGETS ?=
fuzz:
	bash fuzz/install-deps.sh
	FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_TARGETS="$(FUZZ_TARGETS)" FUZZ_JOBS=$(JOBS) bash fuzz/run.sh

clean:
	rm -rf build build-sanitize
