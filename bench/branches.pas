program branches;
{ Increments by constants and compare-and-branch: while and repeat loops
  and if statements testing with <, <= and <>. }
const rounds = 400;
var r, i, j, n, m: integer;
begin
  n := 0; m := 0;
  r := 0;
  while r <> rounds do
  begin
    i := 0;
    while i < 500 do
    begin
      j := 0;
      repeat
        j := j + 3;
        if j <= 90 then n := n + 2 else n := n - 1;
        if n < 0 then n := n + 997;
        if j <> 150 then m := m + 1
      until j = 300;
      if m <= 5000 then m := m + 7 else m := m - 5000;
      i := i + 1
    end;
    r := r + 1
  end;
  writeln('n: ', n:1, ' m: ', m:1)
end.
