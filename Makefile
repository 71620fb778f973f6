# Thin wrapper over the install script and CMake; see README.md.
JOBS ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: deps build build-asan build-fuzz run test bench install clean

# Where `make install` puts the programs, the desktop entry and the icon.
PREFIX ?= /usr/local

deps:
	bash scripts/install-deps

build:
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALVICK_SANITIZE=ON -DPALVICK_BENCH=OFF
	cmake --build build-asan -j $(JOBS)

# The fuzz targets need clang; only the core is built there.
build-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPALVICK_FUZZ=ON -DPALVICK_WINDOW=OFF -DPALVICK_TESTS=OFF -DPALVICK_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)

run: deps build
	./build/bin/palvick

# LeakSanitizer's check at a process's exit stops every thread; once, under a heavy load, its
# tracer crashed on a run's OpenMP pool (a child of the command-line tests), which no leak of
# ours caused: a test that fails in the sanitizer tree is run once more before the tree fails.
# Its tracer also followed a dynamic TLS block of a loaded module to a bogus range at exit
# ("DTLS at 0x4e8", then "Tracer caught signal 11"), whatever the run did: the sanitizer
# is told not to track those blocks (intercept_tls_get_addr=0); static TLS is still scanned.
test: deps
	$(MAKE) build build-asan build-fuzz
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=intercept_tls_get_addr=0 ctest --output-on-failure -j $(JOBS) --repeat until-pass:2
	cd build-fuzz && ctest --output-on-failure -j $(JOBS)

bench: deps build
	bash bench/run-all

# palvick and palvick-cli in $(PREFIX)/bin, the desktop entry and the icon under
# $(PREFIX)/share; DESTDIR stages them for a package.
install: build
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-asan build-fuzz
