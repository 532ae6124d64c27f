#!/usr/bin/env bash
# Times cquorixint against Lua 5.4 on the same CPU-bound algorithms, side by
# side: each bench/NAME.pas is compiled with cquorix8j6 and run by
# cquorixint, bench/NAME.lua by lua5.4; both must print the same lines. The
# two run alternately (ours, Lua, ours, Lua, ...), so that a change in the
# machine's load falls on both alike. Each time is the CPU time (user +
# system) of one run; the table shows the median of the runs of each side
# and the ratio of the two medians. Then bench/compile.sh measures the
# compiler's speed in lines per second.
#
#   bench/run.sh [build folder] [runs]     (defaults: build, 7)
#
# Not part of the test suite; lua5.4 is needed only here, and installed
# when it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/timing.sh"
build=${1:-$here/../build}
runs=${2:-7}
bin=$(cd "$build" && pwd)/bin
for tool in cquorix8j6 cquorixint; do
  [ -x "$bin/$tool" ] || { echo "no $bin/$tool: build the toolchain first" >&2; exit 1; }
done

install_lua() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "lua5.4 is not installed: installing it" >&2
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y lua5.4
}
command -v lua5.4 >/dev/null || install_lua

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


# median VALUE...: the middle value, or the mean of the two middle ones.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# same_output QOUT LOUT: the interpreter ends its console lines with CR LF.
same_output() {
  cmp -s <(tr -d '\r' <"$1") "$2"
}

echo "median CPU seconds of $runs alternating runs; ratio = median cquorixint / median lua5.4"
printf '%-10s %12s %12s %8s\n' program cquorixint lua5.4 ratio
status=0
for source in "$here"/*.pas; do
  name=$(basename "$source" .pas)
  cp "$source" "$work/"
  (cd "$work" && "$bin/cquorix8j6" "$name.pas" >/dev/null)
  grep -q "^P9" "$work/$name.obp" || { echo "$name: compile errors" >&2; status=1; continue; }
  qtimes=() ltimes=() agree=yes
  for run in $(seq "$runs"); do
    qtimes+=("$(cpu_time "$work/$name.qout" "$bin/cquorixint" "$work/$name.obp")")
    ltimes+=("$(cpu_time "$work/$name.lout" lua5.4 "$here/$name.lua")")
    same_output "$work/$name.qout" "$work/$name.lout" || agree=no
  done
  q=$(median "${qtimes[@]}")
  l=$(median "${ltimes[@]}")
  ratio=$(awk -v q="$q" -v l="$l" 'BEGIN { if (l > 0) printf "%.2f", q / l; else printf "-" }')
  printf '%-10s %11ss %11ss %8s\n' "$name" "$q" "$l" "$ratio"
  if [ $agree = no ]; then
    echo "$name: the two programs printed different lines" >&2
    status=1
  fi
done
echo "ratio below 1: cquorixint is faster than lua5.4"
echo
"$here/compile.sh" "$build" || status=1
exit $status
