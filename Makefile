# Entry points on a fresh Debian machine (run as root, or with sudo available):
#   make demo     install what is missing, build the release library, run the demo
#   make test     install what is missing, build both configurations, run every test
#   make bench    build and run the benchmarks
#   make install  build the two libraries alone (Zk5 and Zk5d, no sanitizers, no
#                 tests, no benchmarks, no samples) and install them, their
#                 headers and the package config under PREFIX (make lib builds
#                 them without installing)

BUILD_DIR ?= build
# The library-only build's own tree (make lib, make install) and where
# make install puts the libraries.
LIB_BUILD_DIR ?= $(BUILD_DIR)-lib
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
GENERATOR ?= Ninja
CMAKE_FLAGS ?=
# Compiles go through ccache where it is installed (CCACHE= turns that off;
# CCACHE_DISABLE=1 in the environment makes ccache compile every file afresh).
CCACHE ?= $(shell command -v ccache 2>/dev/null)
LAUNCHER := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
LIB_PACKAGES := g++ cmake ninja-build libboost-regex-dev libqhull-dev
PACKAGES := $(LIB_PACKAGES) lld libgtest-dev libbenchmark-dev

.PHONY: all setup setup-lib configure build demo test bench configure-lib lib install clean

all: build

# Installs the packages of $(1) that are missing.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y $$missing; \
	fi
endef

setup:
	$(call install_missing,$(PACKAGES))

setup-lib:
	$(call install_missing,$(LIB_PACKAGES))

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

# The library-only tree: both configurations without the sanitizers (those
# are for the test build), so that a host links either library as it links
# any other.
configure-lib: setup-lib
	cmake -S . -B $(LIB_BUILD_DIR) -G $(GENERATOR) -DZK_SANITIZE=OFF -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=OFF \
	  -DZK_BUILD_SAMPLES=OFF $(LAUNCHER) $(CMAKE_FLAGS)

lib: configure-lib
	cmake --build $(LIB_BUILD_DIR) -j $(JOBS) --target Zk5 Zk5d

install: lib
	cmake --install $(LIB_BUILD_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-demo $(BUILD_DIR)-bench $(LIB_BUILD_DIR)
