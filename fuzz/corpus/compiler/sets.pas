program sets;
{ Sets of digits: constructors, union, intersection, difference, tests. }
type digits = set of 0..9;
var evens, odds, small: digits;
    d: integer;

procedure show(t: digits);
var d: integer;
begin
  write('[');
  for d := 0 to 9 do
    if d in t then write(d:2);
  writeln(' ]')
end;

begin
  evens := [0, 2, 4, 6, 8];
  odds := [1, 3, 5, 7, 9];
  small := [0, 1, 2, 3];
  show(evens);
  show(odds + small);
  show(evens * small);
  show(small - evens);
  d := 5;
  show([d, d + 1] + [9]);
  if evens * odds = [] then writeln('evens and odds are disjoint');
  if [0, 2] <= evens then writeln('0 and 2 are even');
  if not (3 in evens) then writeln('3 is not even')
end.
