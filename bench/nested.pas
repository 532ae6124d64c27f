program nested;
{ Three nested for loops, 40 x 3000 x 150, over a remainder expression. }
var r, i, j, s: integer;
begin
  s := 1;
  for r := 1 to 40 do
    for i := 1 to 3000 do
      for j := 1 to 150 do
        s := (s + (i mod 150) * j) mod 1000;
  writeln('sum: ', s:1)
end.
