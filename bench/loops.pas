program loops;
{ Nested loops over integer arithmetic. }
var i, j, k, s: integer;
begin
  s := 0;
  for i := 1 to 150 do
    for j := 1 to 150 do
      for k := 1 to 1200 do
        s := (s + i * j - k) mod 1000;
  writeln('sum: ', s:1)
end.
