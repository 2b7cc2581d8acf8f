# The two commands of the README:
#   make run   builds the app and starts it
#   make test  builds everything (warnings as errors) and runs every test, also under ASan
.PHONY: run build test deps test-debug test-asan test-tsan bench package fuzz clean

JOBS ?= $(shell nproc)

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quillmere

run: build
	./build/release/quillmere

test: deps
	bash scripts/run-tests.sh

test-tsan: deps
	bash scripts/run-tests.sh tsan

# The benchmarks' own programs (a bare Qt window, the pacing and stream benchmarks, the mapping
# watcher) too.
bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quillmere bench_bare_window bench_pacing \
	  bench_stream bench_assistant_window bench_mapping_watch
	bash bench/run-all.sh build/release

# The Debian package, from the release build: build/release/quillmere_<version>_<arch>.deb
package: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quillmere
	cd build/release && cpack -G DEB

# Each libFuzzer target for FUZZ_SECONDS (default 60).
fuzz: deps
	bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build artifacts
