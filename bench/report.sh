#!/usr/bin/env bash
# Shows how fast the workbench's message area takes a large report: the real
# window compiles a source of 5,000 lines with two errors each, whose error
# file of 25,003 lines goes into the area, first empty, then below the first
# report; then Clear.  The figures are wall-clock seconds from the click to
# the window drawn again, taken by the driver itself.
#
#   bench/report.sh [build folder] [error lines]   (defaults: build, 5000)
#
# The window needs a display: $DISPLAY, or else a virtual one from Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
lines=${2:-5000}
driver=$(cd "$build" && pwd)/bin/quorix_reportbench
[ -x "$driver" ] || { echo "no $driver: build the workbench first (it needs FLTK)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "no display, and no Xvfb to make one" >&2; exit 1; }
  # Xvfb writes its display number once it accepts clients.
  exec {display_fd}< <(exec Xvfb -displayfd 1 -screen 0 1400x1000x24 -nolisten tcp 2>"$work/xvfb.log")
  xvfb_pid=$!
  read -r -t 20 -u "$display_fd" display || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
fi

"$driver" "$work" "$lines"
