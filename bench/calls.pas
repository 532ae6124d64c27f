program calls;
{ Calls and returns with parameters: the Takeuchi function tak(18, 12, 6),
  with three value parameters and three locals, and a procedure with a
  var parameter called in a loop. }
const rounds = 360;
var r, j, s, t: integer;

function tak(x, y, z: integer): integer;
var a, b, c: integer;
begin
  if y < x then
  begin
    a := tak(x - 1, y, z);
    b := tak(y - 1, z, x);
    c := tak(z - 1, x, y);
    tak := tak(a, b, c)
  end
  else tak := z
end;

procedure step(var acc: integer; v: integer);
begin
  acc := acc + v;
  if acc > 8000 then acc := acc - 7919
end;

begin
  s := 0;
  for r := 1 to rounds do
  begin
    t := tak(18, 12, 6);
    for j := 1 to 2000 do step(s, t + j mod 10)
  end;
  writeln('tak: ', t:1, ' sum: ', s:1)
end.
