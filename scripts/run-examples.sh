#!/usr/bin/env bash
# Builds the toolchain and compiles every program in examples/, showing the
# compiler's verdict and the files it made.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target cquorix8j6 >/dev/null
out=build/examples
rm -rf "$out" && mkdir -p "$out"
cp examples/*.pas "$out"/
for src in "$out"/*.pas; do
  echo "== $(basename "$src")"
  build/bin/cquorix8j6 "$src"
  base=${src%%.pas}
  ls -l "$base".obp "$base".lst "$base".err | awk '{print "   " $5 "\t" $NF}'
done
