# The two commands of the README:
#   make run   builds the app and starts it
#   make test  builds everything (warnings as errors) and runs every test, also under ASan
.PHONY: run build test deps test-debug test-asan test-tsan bench clean

JOBS ?= $(shell nproc)

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	./build/release/quillmere

test: deps
	bash scripts/run-tests.sh

test-tsan: deps
	bash scripts/run-tests.sh tsan

bench: build
	bash bench/run-all.sh build/release

clean:
	rm -rf build artifacts
