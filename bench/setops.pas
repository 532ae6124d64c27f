program setops;
{ Set operations in a loop on sets of 0..63: elements added and taken
  away, union, intersection and difference, membership, equality and
  inclusion, and the members of a set counted by "in". }
const rounds = 500;
      steps = 1000;
type numset = set of 0..63;
var a, b, c, d: numset;
    seed, r, k, i, x, y, cnt, same, incl, t: integer;
begin
  seed := 1;
  a := [];
  b := [1, 2, 3, 5, 8, 13, 21, 34, 55];
  same := 0;
  incl := 0;
  t := 0;
  for r := 1 to rounds do
    for k := 1 to steps do
    begin
      seed := (seed * 29 + 7) mod 1024;
      x := seed mod 64;
      y := seed div 16;
      a := a + [x];
      b := b - [y] + [(x + y) mod 64];
      if seed < 100 then a := a - b;
      c := a * b;
      d := a - b;
      if c + d = a then same := (same + x) mod 10000;
      if c <= b then incl := (incl + y) mod 10000;
      if a <= b then incl := (incl + 10) mod 10000;
      if a = b then same := (same + 10) mod 10000;
      cnt := 0;
      for i := 0 to 63 do
        if i in c then cnt := cnt + 1;
      if x in a then cnt := cnt + 100;
      if not (y in b) then cnt := cnt + 200;
      t := (t + cnt) mod 1000
    end;
  cnt := 0;
  for i := 0 to 63 do
    if i in a then cnt := cnt + 1;
  writeln('sum: ', t:1, ' same: ', same:1, ' included: ', incl:1);
  writeln('members of a: ', cnt:1)
end.
