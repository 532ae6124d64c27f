#!/usr/bin/env bash
# The workbench window under Xvfb, driven as a person would: a refused Load,
# a source name typed and confirmed with Tab, the load address typed after
# it and confirmed with Enter, Compile, Load, Disassemble, a Link refused
# while the interpreter field is unconfirmed, the interpreter chosen in its
# dialog, then Link; every box answered with Enter.  The message area is
# read by copying it, the files by looking, and a screenshot shows the
# window at its size with the memo's interior white.  Escape leaves the
# window open, Clear empties the message area, and File > Exit ends the
# program with exit code 0.  The file choosers offer their one filter entry
# each.
#
# Usage: workbench_window_test.sh QUORIX8J6 CLIPTEXT CHOOSERPROBE
# Exit code 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -euo pipefail
app=$1
cliptext=$2
chooserprobe=$3
for tool in Xvfb xdotool import convert identify; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
app_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Polls COMMAND until it succeeds; fails after 20 seconds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + 20))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}

# Under the leak checker: fontconfig, below FLTK's fonts, keeps its caches
# to the end of the process.
echo "leak:libfontconfig.so" >"$work/leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/leaks.supp"

# Xvfb writes its display number once it accepts clients.
exec {display_fd}< <(exec Xvfb -displayfd 1 -screen 0 1400x1000x24 -nolisten tcp 2>"$work/xvfb.log")
xvfb_pid=$!
read -r -t 20 -u "$display_fd" display || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"
# FLTK's file chooser keeps its favourites under the home folder.
export HOME="$work"

cd "$work"
cat >hello.pas <<'EOF'
program hello;
begin
  writeln('Hello, world!')
end.
EOF
# The target interpreter comes from outside the toolchain: any bytes do.
head -c 1000 /dev/zero | tr '\0' '\352' >quorixint8j6.bin

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorix 8j6$' | head -1) ||
  fail "the window did not appear"

# Points in window pixels: the client area lies 20 pixels below the top.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
click_compile() { click 79 307; }
click_load() { click 199 307; }
click_disassemble() { click 319 307; }
click_link() { click 439 307; }
click_source() { click 352 63; }
click_program() { click 352 247; }
click_interpreter_dialog() { click 591 150; }
focus_window() { xdotool windowfocus --sync "$win"; }

box_title='^Quorix 8J6 compiler V1\.0$'
no_box() { ! xdotool search --name "$box_title" >/dev/null; }
answer_box() {
  local box
  box=$(timeout 20 xdotool search --sync --onlyvisible --name "$box_title" | head -1) ||
    fail "no message box for $1"
  xdotool windowfocus --sync "$box" key Return
  wait_until "the box to close" no_box
  focus_window
}

# The message area's text, copied as a person would copy it.
memo_text() {
  click 267 512
  xdotool key ctrl+a ctrl+c
  "$cliptext" 2>/dev/null || true
}
# The memo shows the error files FILES..., read at each look since the step
# may still be running, and then the line EXTRA unless it is empty.
memo_shows() {
  local extra=$1 want
  shift
  want=$(cat "$@" 2>/dev/null; [ -z "$extra" ] || echo "$extra")
  [ -n "$want" ] && [ "$(memo_text)" = "$want" ]
}

want_probe="OpenDialogSource entry .All Files (*.pas)
OpenDialogSource pattern *.pas
OpenDialogInterpreter entry .All Files (*.bin)
OpenDialogInterpreter pattern *.bin
SaveDialogProgram entry .All Files (*.bin)
SaveDialogProgram pattern *.bin"
[ "$("$chooserprobe")" = "$want_probe" ] || fail "the file choosers offer: $("$chooserprobe")"

xdotool getwindowgeometry "$win" | grep -q 'Position: 612,225 ' ||
  fail "the window is not at 612, 225: $(xdotool getwindowgeometry "$win")"

focus_window
click_load
answer_box "a Load before any Compile"

# Tab confirms the source and moves on to the load address, whose text it
# selects, so what is typed replaces it; Enter confirms that.  (A second
# Tab would pass through the interpreter field and so confirm it.)
click_source
xdotool type --delay 10 hello.pas
xdotool key Tab
xdotool type --delay 10 4000
xdotool key Return

click_compile
wait_until "the compile report" memo_shows "" hello.err
[ -s hello.obp ] && [ -f hello.lst ] || fail "Compile made no object file and listing"
grep -q "hello.pas" hello.err || fail "the error file does not name the source"

click_load
wait_until "the load report" memo_shows "" hello.err hello.errl
[ -s hello.bin ] && [ "$(stat -c %s hello.proc)" = 200 ] || fail "Load made no image and table"
grep -q '^Code loaded at \$4000 to \$' hello.errl || fail "not loaded at \$4000: $(cat hello.errl)"

click_disassemble
wait_until "the disassembly report" memo_shows "" hello.err hello.errl hello.errd
[ -s hello.asm ] && [ -s hello.dlst ] || fail "Disassemble made no listing"

# Clicking Link takes the focus from the program name: that confirms it.
# The interpreter field still shows its first text, never confirmed.
click_program
xdotool type --delay 10 out.bin
click_link
answer_box "a Link with the interpreter field unconfirmed"
[ ! -e out.bin ] || fail "the refused Link made a program file"

# The interpreter image chosen in its dialog, FLTK's own chooser.
click_interpreter_dialog
chooser=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | head -1) ||
  fail "the interpreter's dialog did not open"
xdotool windowfocus --sync "$chooser" type --delay 10 quorixint8j6.bin
xdotool key Return
chooser_closed() { ! xdotool search --onlyvisible --name '^Open$' >/dev/null; }
wait_until "the dialog to close" chooser_closed
focus_window
click_link
linked="Program linked to out.bin and out.pap"
wait_until "the link report" memo_shows "$linked" hello.err hello.errl hello.errd
# The interpreter at $2000, the image at $4000 up to the program's end.
want_size=$((0x2000 + $(stat -c %s hello.bin)))
[ "$(stat -c %s out.bin)" = "$want_size" ] || fail "out.bin is not $want_size bytes"
[ -s out.pap ] || fail "Link made no paper tape"

import -window "$win" shot.png
[ "$(identify -format '%wx%h' shot.png)" = 723x640 ] || fail "the window is not 723 x 640"
pixel() { convert shot.png -format "%[pixel:p{$1,$2}]" info:; }
case "$(pixel 450 600)" in
  white | "srgb(255,255,255)" | "#FFFFFF") ;;
  *) fail "the memo's interior is $(pixel 450 600), not white" ;;
esac
case "$(pixel 10 630)" in
  white | "srgb(255,255,255)" | "#FFFFFF") fail "the window's background is white" ;;
esac

# Escape, then Clear and one more Compile: only the new report is left.
focus_window
xdotool key Escape
click 118 373
click_compile
wait_until "the report after Clear" memo_shows "" hello.err

# File > Exit: the open menu shows two windows more, its title and its
# entries, and Exit is the first entry, just below the menu bar.
visible_windows() { xdotool search --onlyvisible --name '' | wc -l; }
closed_menu=$(visible_windows)
menu_open() { [ "$(visible_windows)" -ge $((closed_menu + 2)) ]; }
click 18 10
wait_until "the File menu" menu_open
xdotool mousemove --window "$win" 30 32 click 1
# Ended, whether or not it has been waited for yet.
app_gone() {
  [ ! -e "/proc/$app_pid" ] || grep -q '^State:[[:space:]]*Z' "/proc/$app_pid/status" 2>/dev/null
}
wait_until "File > Exit to end the program" app_gone
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "File > Exit ended with exit code $status: $(cat "$work/app.log")"
echo "PASS"
