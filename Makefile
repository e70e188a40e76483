# Entry points on a fresh Debian machine (run as root, or with sudo available):
#   make demo   install what is missing, build the release library, run the demo
#   make test   install what is missing, build both configurations, run every test
#   make bench  build and run the benchmarks

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
GENERATOR ?= Ninja
CMAKE_FLAGS ?=
# Compiles go through ccache where it is installed (CCACHE= turns that off;
# CCACHE_DISABLE=1 in the environment makes ccache compile every file afresh).
CCACHE ?= $(shell command -v ccache 2>/dev/null)
LAUNCHER := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
PACKAGES := g++ cmake ninja-build lld libgtest-dev libbenchmark-dev libboost-regex-dev libqhull-dev

.PHONY: all setup configure build demo test bench clean

all: build

setup:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y $$missing; \
	fi

configure: setup
	cmake -S . -B $(BUILD_DIR) -G $(GENERATOR) -DZK_SANITIZE=ON $(LAUNCHER) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

demo: setup
	cmake -S . -B $(BUILD_DIR)-demo -G $(GENERATOR) -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=OFF $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)-demo -j $(JOBS) --target zk_demo
	cd $(BUILD_DIR)-demo && ./samples/zk_demo

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B $(BUILD_DIR)-bench -G $(GENERATOR) -DZK_BUILD_TESTS=OFF $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)-bench -j $(JOBS) --target zk_benchmarks
	@for b in $(BUILD_DIR)-bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-demo $(BUILD_DIR)-bench
