# The two commands of the README: `make run` and `make test`. Both install what they need.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DZEB_WERROR=ON
endif

.PHONY: all deps configure build run test bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -G Ninja -B $(BUILD) -S . $(CMAKE_FLAGS) > /dev/null

build: configure
	@ninja -C $(BUILD) -j $(JOBS)

run: build
	@scripts/run $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	@scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD)
