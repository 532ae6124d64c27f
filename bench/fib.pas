program fib;
{ Recursive calls: fib(23) by the doubly recursive definition, 320 times. }
var n, result: integer;

function fib(n: integer): integer;
begin
  if n < 2 then fib := n
  else fib := fib(n - 1) + fib(n - 2)
end;

begin
  for n := 1 to 320 do result := fib(23);
  writeln('fib(23) = ', result:1)
end.
