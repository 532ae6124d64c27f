#!/usr/bin/env bash
# Builds the toolchain and runs the whole test suite twice: once as built,
# once under the address and undefined-behaviour sanitizers, then runs the
# fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -j "$jobs" --output-on-failure
# Every fuzz target for a minute, all at once; a finding fails the run and
# prints its input.
scripts/fuzz.sh "${QUORIX_FUZZ_SECONDS:-60}"
