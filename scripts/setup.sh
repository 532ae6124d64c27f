#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine, where
# it is missing: the compilers, GoogleTest, FLTK for the workbench, Xvfb,
# xdotool and ImageMagick for the workbench's window test, xdg-open for its
# help file, tmux for the terminal test, Free Pascal as the oracle of the
# end-to-end programs, and clang with its fuzzing runtime.  Each program is
# looked for by the name that a script or a test calls it.
set -euo pipefail
need=()

# want PACKAGE PROGRAM...: PACKAGE provides the PROGRAMs; wanted when one is
# not on the PATH.
want() {
  local package=$1 program
  shift
  for program in "$@"; do
    command -v "$program" >/dev/null || { need+=("$package"); return 0; }
  done
}

# Whether clang++ links a fuzz target with the sanitizers, as scripts/fuzz.sh
# builds them.
links_fuzz_target() {
  command -v clang++ >/dev/null || return 1
  local dir status=0
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" 2>/dev/null || status=1
  rm -rf "$dir"
  return $status
}

want cmake cmake ctest
want g++ g++
want make make
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/FL/Fl.H ] || need+=(libfltk1.3-dev)
want xvfb Xvfb
want xdotool xdotool
want imagemagick import identify convert
# Another program may answer to "convert" without being ImageMagick's.
[[ $(convert -version 2>/dev/null) == *ImageMagick* ]] || need+=(imagemagick)
want xdg-utils xdg-open
want tmux tmux
want fp-compiler fpc
want clang clang++
links_fuzz_target || need+=(libclang-rt-dev)

if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # Waits while another apt-get or dpkg holds the package system's lock.
  $SUDO apt-get update -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -o DPkg::Lock::Timeout=600 \
    $(printf '%s\n' "${need[@]}" | sort -u)
fi
