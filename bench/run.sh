#!/usr/bin/env bash
# Times cquorixint against Lua 5.4 on the same CPU-bound algorithms, side by
# side: each bench/NAME.pas is compiled with cquorix8j6 and run by
# cquorixint, bench/NAME.lua by lua5.4; both must print the same line.
# Every time is the best of several runs (user + system seconds).
#
#   bench/run.sh [build folder] [runs]     (defaults: build, 5)
#
# Not part of the test suite; lua5.4 is needed only here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-5}
bin=$build/bin
for tool in cquorix8j6 cquorixint; do
  [ -x "$bin/$tool" ] || { echo "no $bin/$tool: build the toolchain first" >&2; exit 1; }
done
command -v lua5.4 >/dev/null || { echo "lua5.4 is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best_time OUTFILE COMMAND...: the best time of $runs runs, the output of
# the last one in OUTFILE.
best_time() {
  local out=$1 best="" t
  shift
  for _ in $(seq "$runs"); do
    t=$( { TIMEFORMAT='%U %S'; time "$@" >"$out" 2>&1; } 2>&1 | awk '{printf "%.3f", $1 + $2}')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf '%-10s %12s %12s %8s\n' program cquorixint lua5.4 ratio
status=0
for source in "$here"/*.pas; do
  name=$(basename "$source" .pas)
  cp "$source" "$work/"
  (cd "$work" && "$bin/cquorix8j6" "$name.pas" >/dev/null)
  grep -q "^P9" "$work/$name.obp" || { echo "$name: compile errors" >&2; status=1; continue; }
  q=$(best_time "$work/$name.qout" "$bin/cquorixint" "$work/$name.obp")
  l=$(best_time "$work/$name.lout" lua5.4 "$here/$name.lua")
  ratio=$(awk -v q="$q" -v l="$l" 'BEGIN { printf (l > 0 ? "%.2f" : "-"), q / l }')
  printf '%-10s %11ss %11ss %8s\n' "$name" "$q" "$l" "$ratio"
  # The interpreter ends its console lines with CR LF.
  if ! cmp -s <(tr -d '\r' <"$work/$name.qout") "$work/$name.lout"; then
    echo "$name: the two programs printed different lines" >&2
    status=1
  fi
done
echo "ratio: cquorixint time / lua5.4 time (below 1: cquorixint is faster)"
exit $status
