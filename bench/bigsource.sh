#!/usr/bin/env bash
# Writes a large Quorix program to standard output, for timing the compiler:
# a record type with an array field, 90 procedures with a var and a value
# parameter and a function, whose bodies mix for, while, repeat and if
# statements, array and field accesses, integer expressions and writeln.
#
#   bench/bigsource.sh [lines]     (default 200000; the result is close to it)
#
# The routines are numbered 1 to 91, within the 99 entries of the procedure
# table. The code is far larger than 64 KB, so its code addresses wrap
# around: the program is meant for compiling, not for running. It has no
# case statement, because a case table that would run past the end of the
# code addresses is refused.
set -euo pipefail
lines=${1:-200000}
awk -v lines="$lines" '
# A group of statements, varied by its number b; each ends with ";" and is
# followed by another group or by the closing statement of the body.
function group(b,    k) {
  k = b % 7
  if (k == 0) {
    print "  for i := 1 to lim do"
    print "    v[i] := (i * " b % 50 + 1 " + n) mod 97;"
  } else if (k == 1) {
    print "  if s > " b % 90 + 10 " then"
    print "    s := s - " b % 9 + 1
    print "  else"
    print "    s := s + 2 * j + f1(s);"
  } else if (k == 2) {
    print "  j := 0;"
    print "  while j < " b % 10 + 1 " do"
    print "  begin"
    print "    s := (s + v[j mod lim + 1]) mod 1000;"
    print "    j := j + 1"
    print "  end;"
  } else if (k == 3) {
    print "  r.b := r.b + s div 3;"
    print "  r.c := chr(65 + s mod 26);"
    print "  r.v[" b % 10 + 1 "] := s - r.a;"
  } else if (k == 4) {
    print "  writeln(\x27group " b ": \x27, s:1, \x27 \x27, r.a:4, r.c);"
  } else if (k == 5) {
    print "  repeat"
    print "    s := s div 2 + " b % 5 + 1
    print "  until (s < 50) or odd(s);"
  } else {
    print "  if (s >= 0) and not (j = " b % 4 ") then"
    print "    r.v[" b % 10 + 1 "] := r.v[" (b + 3) % 10 + 1 "] + n"
    print "  else"
    print "    j := j - 1;"
  }
  return k == 0 ? 2 : k == 1 ? 4 : k == 2 ? 6 : k == 3 ? 3 : k == 4 ? 1 : k == 5 ? 3 : 4
}
BEGIN {
  procs = 90
  print "program bigone;"
  print "{ Generated for timing the compiler. }"
  print "const lim = 10;"
  print "type vec = array [1..lim] of integer;"
  print "     rec = record"
  print "             a, b: integer;"
  print "             c: char;"
  print "             v: vec"
  print "           end;"
  print "var g: rec;"
  print "    k: integer;"
  print ""
  print "function f1(x: integer): integer;"
  print "begin"
  print "  if x < 0 then f1 := -x else f1 := x mod 7"
  print "end;"
  # the program so far, the main program below, and each procedure frame
  body = int((lines - 16 - 7 - procs) / procs) - 12
  b = 0
  for (p = 1; p <= procs; p++) {
    print ""
    print "procedure p" p "(var r: rec; n: integer);"
    print "var i, j, s: integer;"
    print "    v: vec;"
    print "begin"
    print "  s := n; j := 1;"
    print "  for i := 1 to lim do v[i] := i;"
    done = 0
    while (done < body) done += group(b++)
    print "  r.a := s"
    print "end;"
  }
  print ""
  print "begin"
  print "  g.a := 0; g.b := 0;"
  print "  for k := 1 to lim do g.v[k] := 0;"
  for (p = 1; p <= procs; p++) print "  p" p "(g, " p ");"
  print "  writeln(\x27done: \x27, g.a:1)"
  print "end."
}'
