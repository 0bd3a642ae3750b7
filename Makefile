# The two commands of the README: `make run` and `make test`. Both install what they need.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DZEB_WERROR=ON
endif

.PHONY: all deps configure build program author-program run test bench package sdk playground dev fuzz sanitize clean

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

# Editor authors' builds (`make dev`, `make playground`) have a folder of their own, optimised
# lightly and without debug information: most of a file's compile time is optimising and
# describing the JSON library's templates, and this halves the build on two cores.
AUTHOR_BUILD ?= build-author
AUTHOR_FLAGS = -DCMAKE_BUILD_TYPE=Author -DCMAKE_C_FLAGS_AUTHOR="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_AUTHOR="-O1 -DNDEBUG"

author-program: deps
	@cmake -G Ninja -B $(AUTHOR_BUILD) -S . $(CMAKE_FLAGS) $(AUTHOR_FLAGS) > /dev/null
	@ninja -C $(AUTHOR_BUILD) -j $(JOBS) zeb-desktop zeb_bundle_database

# The bridge playground: every function of the description, callable in the program.
playground: author-program
	@rm -rf $(AUTHOR_BUILD)/playground && mkdir -p $(AUTHOR_BUILD)/playground && cp tools/playground/* $(AUTHOR_BUILD)/playground/
	@python3 tools/sdk/generate-sdk.py --root . --api-json $(AUTHOR_BUILD)/playground/bridge-api.json
	@scripts/run $(AUTHOR_BUILD) --webapp $(AUTHOR_BUILD)/playground --inspect

# Development mode on your own editor folder: make dev WEBAPP=~/my-editor
dev: author-program
	@test -n "$(WEBAPP)" || { echo "usage: make dev WEBAPP=DIR" >&2; exit 2; }
	@scripts/run $(AUTHOR_BUILD) --webapp "$(WEBAPP)" --inspect

bench: build
	@scripts/bench $(BUILD)

# Fuzzing, separate from the normal build: make fuzz [FUZZ_SECONDS=600] [HARNESSES="html_text byte_range"]
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
HARNESSES ?=
fuzz: deps
	@scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(HARNESSES)

# The whole unit and end-to-end suite once more, built with AddressSanitizer (leaks included)
# and UndefinedBehaviorSanitizer in a folder of its own: make sanitize [TESTS=regex]
SANITIZE_BUILD ?= build-sanitize
TESTS ?=
sanitize: deps
	@scripts/sanitize $(SANITIZE_BUILD) "$(TESTS)"

clean:
	rm -rf $(BUILD) $(AUTHOR_BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
