#!/usr/bin/env bash
# Installs what is needed, configures, builds with all cores and runs every test.
# Usage: scripts/test.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
JOBS="$(nproc)"
# Most tests wait more than they compute (simulated clocks, programs started as
# children): on a machine of fewer than four cores, four run side by side.
TEST_JOBS=$(( JOBS < 4 ? 4 : JOBS ))

scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

# Line tables only for the debug information: stack traces keep their file and line,
# and the build takes half the time of full debug information.
DEBUG_LINES=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${DEBUG_LINES[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
# Every test runs once, beside the others: a test that fails is a fault to find, never retried.
ctest --test-dir "$BUILD_DIR" -j "$TEST_JOBS" --output-on-failure --timeout 600

# The table engine's tests once more under AddressSanitizer and UBSan (damaged
# files, two processes), in a core-only build of its own.
cmake -S . -B "$BUILD_DIR-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${DEBUG_LINES[@]}" -DLR_SANITIZE=ON -DLR_CORE_ONLY=ON \
      -DLR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR-asan" -j "$JOBS" --target fox_test
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$BUILD_DIR-asan" -R '^Fox' -j "$TEST_JOBS" --output-on-failure --timeout 600
