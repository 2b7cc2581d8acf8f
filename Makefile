# The two commands of the README:
#   make run   builds the app and starts it
#   make test  builds everything (warnings as errors) and runs every test, also under ASan
.PHONY: run build test deps test-debug test-asan test-tsan bench package windows fuzz clean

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
# watcher, the check of what arrives) too.
bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quillmere bench_bare_window bench_pacing \
	  bench_stream bench_assistant_window bench_mapping_watch bench_read_back
	bash bench/run-all.sh build/release

# The Debian package, from the release build: build/release/quillmere_<version>_<arch>.deb
package: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quillmere
	cd build/release && cpack -G DEB

# The Windows installer and portable zip, cross-built with mingw-w64 against a Qt for Windows that
# scripts/build-win-qt.sh builds once per machine (it takes a while the first time):
# build/windows/Quillmere-<version>-setup.exe and build/windows/quillmere-<version>-win64.zip
windows: deps
	QUILLMERE_WIN_QT_DIR=$$(bash scripts/build-win-qt.sh) && export QUILLMERE_WIN_QT_DIR && \
	  cmake --preset windows >/dev/null && \
	  cmake --build --preset windows -j $(JOBS) --target windows_package

# Each libFuzzer target for FUZZ_SECONDS (default 60).
fuzz: deps
	bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build artifacts
