# The two commands of the README: `make run` and `make test`. Both install what they need.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DZEB_WERROR=ON
endif

.PHONY: all deps configure build program run test bench package sdk playground dev clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -G Ninja -B $(BUILD) -S . $(CMAKE_FLAGS) > /dev/null

build: configure
	@ninja -C $(BUILD) -j $(JOBS)

# The program and its bundle only, without the tests and benchmarks.
program: configure
	@ninja -C $(BUILD) -j $(JOBS) zeb-desktop zeb_bundle_database

run: build
	@scripts/run $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

package: build
	@cd $(BUILD) && cpack -G DEB

# Regenerates the checked-in bridge declarations and reference from sdk/bridge.json and sdk/objects/.
sdk:
	@python3 tools/sdk/generate-sdk.py --root .

# The bridge playground: every function of the description, callable in the program.
playground: program
	@rm -rf $(BUILD)/playground && mkdir -p $(BUILD)/playground && cp tools/playground/* $(BUILD)/playground/
	@python3 tools/sdk/generate-sdk.py --root . --api-json $(BUILD)/playground/bridge-api.json
	@scripts/run $(BUILD) --webapp $(BUILD)/playground --inspect

# Development mode on your own editor folder: make dev WEBAPP=~/my-editor
dev: program
	@test -n "$(WEBAPP)" || { echo "usage: make dev WEBAPP=DIR" >&2; exit 2; }
	@scripts/run $(BUILD) --webapp "$(WEBAPP)" --inspect

bench: build
	@scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD)
