# The two commands of the README: `make run` and `make test`. Both install what they need first.
PRESET ?= release
JOBS ?= 2
CMAKE_FLAGS := $(if $(CI),-DQELMORLA_WERROR=ON,)

.PHONY: all setup configure build run test clean dos run-dos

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

# The real-DOS program, build/dos/QELMORLA.EXE (also built by `make build` and `make test`).
dos: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target dos_program

run-dos: dos
	@scripts/run-dos

clean:
	rm -rf build build-debug build-asan
