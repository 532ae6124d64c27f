#!/usr/bin/env bash
# Measures the compiler's speed: bench/bigsource.sh writes a program of about
# 200,000 lines, cquorix8j6 compiles it several times, and the best CPU time
# (user + system) gives the lines per second. Free Pascal, when installed,
# compiles the same source once for reference (its time includes writing
# and linking its executable).
#
#   bench/compile.sh [build folder] [runs] [lines]   (defaults: build, 5, 200000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/timing.sh"
build=${1:-$here/../build}
runs=${2:-5}
lines=${3:-200000}
compiler=$(cd "$build" && pwd)/bin/cquorix8j6
[ -x "$compiler" ] || { echo "no $compiler: build the toolchain first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$here/bigsource.sh" "$lines" >big.pas
count=$(wc -l <big.pas)


# report NAME SECONDS: one line of the table.
report() {
  awk -v name="$1" -v s="$2" -v n="$count" \
    'BEGIN { printf "%-12s %8.3fs %12.0f lines/s\n", name, s, (s > 0 ? n / s : 0) }'
}

echo "compiling a generated program of $count lines; cquorix8j6: best CPU time of $runs runs"
best=""
for _ in $(seq "$runs"); do
  t=$(cpu_time /dev/null "$compiler" big.pas)
  if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
done
[ "$(tail -n 1 big.obp)" = P9 ] || { echo "cquorix8j6: the program did not compile cleanly" >&2; exit 1; }
report cquorix8j6 "$best"

if command -v fpc >/dev/null; then
  t=$(cpu_time /dev/null fpc -Mtp big.pas)
  if [ -x big ]; then report "fpc -Mtp" "$t"; else echo "fpc -Mtp: refused the program"; fi
fi
