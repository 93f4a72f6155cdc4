# The two commands of the README: `make run` and `make test`. Both install what they need first.
PRESET ?= release
JOBS ?= 2
CMAKE_FLAGS := $(if $(CI),-DQELMORLA_WERROR=ON,)

.PHONY: all setup configure build run test clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake --preset $(PRESET) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

clean:
	rm -rf build build-debug build-asan
