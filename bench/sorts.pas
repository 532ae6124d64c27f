program sorts;
{ Quicksort and heap sort in procedures on a global array of 1000
  integers: each round fills the array from a generator and sorts it by
  quicksort, fills it again and sorts it by heap sort, and checks both
  orders and folds them into a sum. }
const n = 1000;
      rounds = 380;
var a: array [1..n] of integer;
    seed, r, bad, s: integer;

procedure fill;
var i: integer;
begin
  for i := 1 to n do
  begin
    seed := (seed * 29 + 7) mod 1024;
    a[i] := seed * 8 + i mod 8
  end
end;

procedure quick(lo, hi: integer);
var i, j, x, w: integer;
begin
  i := lo;
  j := hi;
  x := a[(lo + hi) div 2];
  repeat
    while a[i] < x do i := i + 1;
    while x < a[j] do j := j - 1;
    if i <= j then
    begin
      w := a[i]; a[i] := a[j]; a[j] := w;
      i := i + 1;
      j := j - 1
    end
  until i > j;
  if lo < j then quick(lo, j);
  if i < hi then quick(i, hi)
end;

procedure sift(l, r: integer);
var i, j, x: integer;
    done: boolean;
begin
  i := l;
  j := 2 * i;
  x := a[i];
  done := false;
  while (j <= r) and not done do
  begin
    if j < r then
      if a[j] < a[j + 1] then j := j + 1;
    if x < a[j] then
    begin
      a[i] := a[j];
      i := j;
      j := 2 * i
    end
    else done := true
  end;
  a[i] := x
end;

procedure heapsort;
var l, r, x: integer;
begin
  for l := n div 2 downto 1 do sift(l, n);
  for r := n downto 2 do
  begin
    x := a[1]; a[1] := a[r]; a[r] := x;
    sift(1, r - 1)
  end
end;

procedure check;
var i: integer;
begin
  for i := 2 to n do
    if a[i - 1] > a[i] then bad := bad + 1;
  for i := 1 to n do s := (s + a[i] mod 100 * (i mod 100)) mod 1000
end;

begin
  seed := 1;
  bad := 0;
  s := 0;
  for r := 1 to rounds do
  begin
    fill;
    quick(1, n);
    check;
    fill;
    heapsort;
    check
  end;
  writeln('out of order: ', bad:1);
  writeln('sum: ', s:1);
  writeln('first: ', a[1]:1, ' last: ', a[n]:1)
end.
