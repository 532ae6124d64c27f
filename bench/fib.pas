program fib;
{ Recursive calls: fib(23) by the doubly recursive definition, 80 times. }
var n, result: integer;

function fib(n: integer): integer;
begin
  if n < 2 then fib := n
  else fib := fib(n - 1) + fib(n - 2)
end;

begin
  for n := 1 to 80 do result := fib(23);
  writeln('fib(23) = ', result:1)
end.
