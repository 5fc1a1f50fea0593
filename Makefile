# The two commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# The pinned Node.js that scripts/pinned-node.sh brings: first on PATH for every target, so the
# page's build and tests (run by cmake and ctest) never find another node.
NODE_BIN := $(CURDIR)/.tools/node/bin
export PATH := $(NODE_BIN):$(PATH)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DNPM_PROGRAM=$(NODE_BIN)/npm >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@./scripts/run-app.sh $(BUILD_DIR)/app/tessaravine $(ARGS)

# Every test: C++ units, the page's tests and the end-to-end tests under Xvfb, all through CTest.
test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The C++ benchmarks, then the page's (Node scripts over the page's own packages).
bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true
	@for s in bench/*_bench.mjs; do node "$$s"; done

clean:
	rm -rf $(BUILD_DIR)
