# The two commands of the README: `make run` and `make test`. Both install what they need first.
PRESET ?= release
JOBS ?= 2
CMAKE_FLAGS := $(if $(CI),-DQELMORLA_WERROR=ON,)

WEB_PORT ?= 8000
BUILD_DIR := $(if $(filter release,$(PRESET)),build,build-$(PRESET))

.PHONY: all setup configure build run test clean dos run-dos web serve-web release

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
