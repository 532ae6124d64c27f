#!/usr/bin/env bash
# The workbench window under Xvfb, driven as a person would: a refused Load,
# a source with a NUL compiled (the area shows it as "^@" and everything
# after it), a source name typed and confirmed with Tab, the load address
# typed after it and confirmed with Enter, Compile, Load, Disassemble, a
# Link refused while the interpreter field is unconfirmed, the interpreter
# chosen in its dialog, then Link, and a Link past the memory refused with
# "Link error" and the outputs untouched; every box answered with Enter.
# The message area is read by copying it, the files by looking, and a
# screenshot shows the window at its size with the memo's interior white.
# Escape leaves the window open, Clear empties the message area, sources
# chosen in their dialog are named from the current folder and a dotted
# folder is told, error marks line up in the fixed font, and File > Exit
# ends the program with exit code 0.  The file choosers offer their one
# filter entry each.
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
printf 'program nul;\nbegin\n  x\000y := 1\nend.\n' >nul.pas
# Two lines of the same length, of the widest and of the narrowest letter.
cat >w.pas <<'EOF'
program w;
begin
  WWWWWWWWWW := 1;
  iiiiiiiiii := 2;
end.
EOF
mkdir j.doe sub
cp hello.pas j.doe/prog.pas
cp hello.pas sub/prog.pas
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
click_source_dialog() { click 591 62; }
click_interpreter_start() { click 184 199; }
# Replaces the text of the field that has the focus.
retype() {
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
}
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

# The window reaches its place a moment after it is mapped, later on a
# loaded machine.
at_its_place() { xdotool getwindowgeometry "$win" | grep -q 'Position: 612,225 '; }
wait_until "the window at 612, 225" at_its_place

focus_window
click_load
answer_box "a Load before any Compile"

# The NUL stays in the error file; the area shows it as "^@" and goes on
# showing what follows it.
click_source
xdotool type --delay 10 nul.pas
xdotool key Tab
click_compile
answer_box "a Compile with errors"
sed 's/\x0/^@/g' nul.err >nul.shown
grep -q 'x^@y' nul.shown || fail "nul.err holds no NUL: $(cat -A nul.err)"
wait_until "the report with a NUL" memo_shows "" nul.shown

# Tab confirms the source and moves on to the load address, whose text it
# selects, so what is typed replaces it; Enter confirms that.  (A second
# Tab would pass through the interpreter field and so confirm it.)
click_source
retype hello.pas
xdotool key Tab
xdotool type --delay 10 4000
xdotool key Return

click_compile
wait_until "the compile report" memo_shows "" nul.shown hello.err
[ -s hello.obp ] && [ -f hello.lst ] || fail "Compile made no object file and listing"
grep -q "hello.pas" hello.err || fail "the error file does not name the source"

click_load
wait_until "the load report" memo_shows "" nul.shown hello.err hello.errl
[ -s hello.bin ] && [ "$(stat -c %s hello.proc)" = 200 ] || fail "Load made no image and table"
grep -q '^Code loaded at \$4000 to \$' hello.errl || fail "not loaded at \$4000: $(cat hello.errl)"

click_disassemble
wait_until "the disassembly report" memo_shows "" nul.shown hello.err hello.errl hello.errd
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
wait_until "the link report" memo_shows "$linked" nul.shown hello.err hello.errl hello.errd
# The interpreter at $2000, the image at $4000 up to the program's end.
want_size=$((0x2000 + $(stat -c %s hello.bin)))
[ "$(stat -c %s out.bin)" = "$want_size" ] || fail "out.bin is not $want_size bytes"
[ -s out.pap ] || fail "Link made no paper tape"

# At $F500 the procedure table area would end past $FFFF: the Link is
# refused before anything is created, and says so.
cp out.bin good.bin
cp out.pap good.pap
click_interpreter_start
retype F500
xdotool key Return
click_link
wait_until "the refused link" memo_shows "$linked
Parts do not fit in memory \$0000 to \$FFFF
Link error" nul.shown hello.err hello.errl hello.errd
no_box || fail "the refused Link showed a box"
cmp -s out.bin good.bin && cmp -s out.pap good.pap || fail "the refused Link changed out.bin or out.pap"

click 267 600  # the copy's selection is not drawn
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

# Sources chosen in their dialog, which answers with absolute paths: the
# field names them from the current folder, and a "." in a folder, where
# the base name ends, is told before the step runs.  (The chooser completes
# what is typed into it, so the names are typed from its starting folder.)
choose_source() {
  click_source_dialog
  chooser=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | head -1) ||
    fail "the source's dialog did not open"
  xdotool windowfocus --sync "$chooser" type --delay 10 "$1"
  xdotool key Return
  wait_until "the dialog to close" chooser_closed
  focus_window
}
told="Outputs of j.doe/prog.pas go to j.obp, j.lst and j.err"
echo "$told" >told.txt
choose_source j.doe/prog.pas
wait_until "the outputs' place" memo_shows "" hello.err told.txt
click_compile
wait_until "the compile report of j.doe/prog.pas" memo_shows "" hello.err told.txt j.err
grep -q '^Compilation of j\.doe/prog\.pas$' j.err || fail "not compiled as j.doe/prog.pas: $(head -1 j.err)"
choose_source sub/prog.pas
click_compile
wait_until "the compile report of sub/prog.pas" memo_shows "" hello.err told.txt j.err sub/prog.err
grep -q '^Compilation of sub/prog\.pas$' sub/prog.err || fail "not compiled as sub/prog.pas"

# Error marks under the columns they mark: in a fixed font the line of ten
# W and the line of ten i end at the same pixel.
click 118 373
click_source
retype w.pas
xdotool key Tab
click_compile
answer_box "a Compile with errors"
wait_until "the report of w.pas" memo_shows "" w.err
click 267 600
# Each line of ink in the memo's interior as "top bottom left right".
ink_lines() {
  local crop=460x236+36+392 top bottom box w x
  convert "$1" -crop $crop +repage -colorspace gray -threshold 60% -negate -scale 1x236! -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 { print $2, $4 }' |
    awk '$2 > 0 { if (!on) top = $1; on = 1; next } on { print top, $1 - 1; on = 0 }' |
    while read -r top bottom; do
      box=$(convert "$1" -crop $crop +repage -crop "460x$((bottom - top + 1))+0+$top" +repage \
        -colorspace gray -threshold 60% -trim -format '%w %X' info:)
      read -r w x <<<"$box"
      echo "$top $bottom ${x#+} $((${x#+} + w))"
    done
}
shot_lines() {
  import -window "$win" marks.png
  ink_lines marks.png >marks.txt
  [ "$(wc -l <marks.txt)" -ge 6 ]
}
wait_until "the report of w.pas on the screen" shot_lines
# Line 2 of the report is empty: the source lines are the 2nd and 5th of ink.
w_end=$(sed -n 2p marks.txt | cut -d' ' -f4)
i_end=$(sed -n 5p marks.txt | cut -d' ' -f4)
[ "$((w_end - i_end))" -le 2 ] && [ "$((i_end - w_end))" -le 2 ] ||
  fail "the W line ends at $w_end, the i line at $i_end: the memo's font is not fixed"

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
