# The two commands that matter: `make demo` and `make test`. Both install what
# they need on a fresh Debian machine first.
JOBS ?= $(shell nproc)

.PHONY: all deps build build-sanitize test test-sanitize demo clean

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

clean:
	rm -rf build build-sanitize
