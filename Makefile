# The README's commands. `make run` and `make test` install what they need first; `make check` does not.
PRESET ?= release
JOBS ?= 2
CMAKE_FLAGS := $(if $(CI),-DQELMORLA_WERROR=ON,)

WEB_PORT ?= 8000
BUILD_DIR := $(if $(filter release,$(PRESET)),build,build-$(PRESET))
CONFIGURE := cmake --preset $(PRESET) $(CMAKE_FLAGS) >/dev/null

.PHONY: all setup configure build run test check clean dos run-dos web serve-web release

all: build

setup:
	@scripts/setup

configure: setup
	@$(CONFIGURE)

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# The unit tier alone (cmake/test_tiers.cmake), for every change: no setup, only its test programs and what
# they run are built, and nothing runs in real time.
check:
	@$(CONFIGURE)
	@cmake --build --preset $(PRESET) -j $(JOBS) --target unit_tests
	@ctest --preset $(PRESET) -j $(JOBS) -L '^unit$$'

# The real-DOS program, build/dos/QELMORLA.EXE (also built by `make build` and `make test`).
dos: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target dos_program

run-dos: dos
	@scripts/run-dos

# The static folder build/web: the show in a browser.
web: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target web

serve-web: web
	@echo "the show is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	@python3 web/serve.py $(BUILD_DIR)/web $(WEB_PORT) >/dev/null

# build/release: every download (the DOS and web archives, the video, the Debian package) and SHA256SUMS.
release: configure
	@packaging/make-release

clean:
	rm -rf build build-debug build-asan
