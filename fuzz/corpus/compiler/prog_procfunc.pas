program pf;
var b: boolean;
procedure p;
begin
end;
function f(c: char): boolean;
begin
  f := c = 'x'
end;
begin
  p;
  b := f('y')
end.
