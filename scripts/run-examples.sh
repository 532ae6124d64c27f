#!/usr/bin/env bash
# Builds the toolchain and runs the whole chain on every program in
# examples/: compile, load at $3000, link with a stand-in interpreter image
# at $2000 into a program binary and its paper tape, disassemble, and run on
# the host interpreter, showing each step's verdict and the files it made.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target cquorix8j6 cquorixloader cquorixlinker cquorixdis cquorixint >/dev/null
bin=$PWD/build/bin
out=build/examples
rm -rf "$out" && mkdir -p "$out"
cp examples/*.pas "$out"/
cd "$out"
# The target interpreter image comes from outside the toolchain; this
# stand-in of 4096 bytes only shows where it lands in the program binary.
head -c 4096 < <(yes 'stand-in interpreter image ') >standin-interpreter.bin
show() { ls -l "$@" | awk '{print "   " $5 "\t" $NF}'; }
for src in *.pas; do
  base=${src%%.pas}
  echo "== $src"
  "$bin"/cquorix8j6 "$src"
  show "$base".obp "$base".lst "$base".err
  "$bin"/cquorixloader "$base".obp
  show "$base".bin "$base".proc "$base".errl
  "$bin"/cquorixlinker "$base".bin 3000 standin-interpreter.bin 2000 "$base".prg 9FFF
  show "$base".prg "$base".pap
  "$bin"/cquorixdis "$base".obp
  show "$base".dlst "$base".asm "$base".errd
  echo "-- $base on the host interpreter:"
  "$bin"/cquorixint "$base".obp </dev/null | tr -d '\r'
done
