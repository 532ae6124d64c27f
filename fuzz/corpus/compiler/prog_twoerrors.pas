program er;
var a: integer;
begin
  a = 5;
  a := b
end.
