# The two set-up commands of the README. Both install what is missing first.
#   make run      install, build, make the demo set once and start the program on it
#   make run-own  install, build and start the program on one's own library
#   make test     install, build and run the whole test suite
PRESET ?= dev
JOBS ?= $(shell nproc)
BUILD_DIR = build/$(PRESET)

.PHONY: run run-own test build deps services-start services-stop format-check bench

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	bash scripts/make-demo $(BUILD_DIR)
	TARNWICK_QT_OPTIONS="-c $(CURDIR)/$(BUILD_DIR)/demo/config -u $(CURDIR)/$(BUILD_DIR)/demo/data" \
		./$(BUILD_DIR)/tarnwick_qt

run-own: build
	./$(BUILD_DIR)/tarnwick_qt

services-start:
	bash scripts/test-services start

services-stop:
	bash scripts/test-services stop

test: build
	bash scripts/test-services start
	status=0; ctest --preset $(PRESET) -j $(JOBS) || status=$$?; \
	bash scripts/test-services stop; exit $$status

format-check:
	bash scripts/check-format.sh

bench: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	bash bench/run.sh
