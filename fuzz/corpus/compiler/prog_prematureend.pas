program pe;
var i: integer;
begin
  i := 300;
  while i > 0 do
    i := i - 1
