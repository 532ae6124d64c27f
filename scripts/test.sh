#!/usr/bin/env bash
# The whole check, as CI runs it.  Builds the toolchain and runs the test
# suite as built and under the address and undefined-behaviour sanitizers,
# runs the fuzz targets briefly, and makes the builds users make most: a
# GCC Release build (-O3), whose suite runs too, a clang Release build, and
# the programs alone without the tests, installed into an empty prefix.
# Here a warning is an error, and a test that reports itself skipped (a tool
# it needs is missing) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

# configure_and_build FOLDER CMAKE-OPTION...
configure_and_build() {
  local build=$1
  shift
  cmake -S . -B "$build" -DQUORIX_WERROR=ON "$@"
  cmake --build "$build" -j "$jobs"
}

# ctest counts a skipped test as passed and lists it at the end under
# "The following tests did not run:".
run_suite() {
  local log="$1/ctest.log"
  ctest --test-dir "$1" -j "$jobs" --output-on-failure --no-tests=error | tee "$log"
  if grep -q '^The following tests did not run:' "$log"; then
    echo "FAILED: a test reported itself skipped (listed above); ctest --test-dir $1 -V -R NAME tells why"
    return 1
  fi
}

# Every program and the README where an install into PREFIX puts them, and
# each program answering.
check_install() {
  local prefix=$1 program
  for program in cquorix8j6 cquorixloader cquorixlinker cquorixdis cquorixint quorix8j6; do
    [ -x "$prefix/bin/$program" ] || { echo "FAILED: $program is not installed"; return 1; }
  done
  [ -f "$prefix/share/doc/quorix/README.md" ] || { echo "FAILED: the README is not installed"; return 1; }
  for program in cquorix8j6 cquorixloader cquorixlinker cquorixdis; do
    [[ $("$prefix/bin/$program" -h </dev/null) == *"$program"* ]] ||
      { echo "FAILED: the installed $program shows no help"; return 1; }
  done
  [[ $("$prefix/bin/cquorixint" no-such-file.obp </dev/null) == "No such file"* ]] ||
    { echo "FAILED: the installed cquorixint does not run"; return 1; }
  echo "Installed into $prefix: the six programs and the README"
}

configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build
configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-sanitize
# Every fuzz target for a minute, all at once; a finding fails the run and
# prints its input.
QUORIX_WERROR=ON scripts/fuzz.sh "${QUORIX_FUZZ_SECONDS:-60}"

configure_and_build build-release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release
run_suite build-release
configure_and_build build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release
configure_and_build build-notests -DBUILD_TESTING=OFF
rm -rf "$PWD/build-notests/prefix"
cmake --install build-notests --prefix "$PWD/build-notests/prefix"
check_install "$PWD/build-notests/prefix"
