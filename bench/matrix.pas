program matrix;
{ Matrix products on 2-D arrays: c := a * b for 30 x 30 integer
  matrices, then a is made anew from c, round after round. }
const n = 30;
      rounds = 540;
type mat = array [1..n, 1..n] of integer;
var a, b, c: mat;
    r, i, j, k, s, t: integer;
begin
  for i := 1 to n do
    for j := 1 to n do
    begin
      a[i, j] := (i * 7 + j * 3) mod 10;
      b[i, j] := (i * 5 + j * 11) mod 10
    end;
  t := 0;
  for r := 1 to rounds do
  begin
    for i := 1 to n do
      for j := 1 to n do
      begin
        s := 0;
        for k := 1 to n do s := s + a[i, k] * b[k, j];
        c[i, j] := s
      end;
    for i := 1 to n do
      for j := 1 to n do
        a[i, j] := (c[i, j] div 10 + i + j) mod 10;
    t := (t + c[r mod n + 1, r * 7 mod n + 1]) mod 1000
  end;
  s := 0;
  for i := 1 to n do
    for j := 1 to n do
      s := (s + c[i, j]) mod 1000;
  writeln('sampled: ', t:1);
  writeln('sum of c: ', s:1);
  writeln('c[1, 1]: ', c[1, 1]:1, ' c[n, n]: ', c[n, n]:1)
end.
