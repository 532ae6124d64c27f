program recurse;
{ Recursive functions and procedures, and two functions that call each
  other through a forward declaration. }
var n: integer;

function fib(n: integer): integer;
begin
  if n < 2 then fib := n
  else fib := fib(n - 1) + fib(n - 2)
end;

function gcd(a, b: integer): integer;
begin
  if b = 0 then gcd := a
  else gcd := gcd(b, a mod b)
end;

function isodd(n: integer): boolean; forward;

function iseven(n: integer): boolean;
begin
  if n = 0 then iseven := true
  else iseven := isodd(n - 1)
end;

function isodd;
begin
  if n = 0 then isodd := false
  else isodd := iseven(n - 1)
end;

procedure hanoi(n: integer; source, target, spare: char);
begin
  if n > 0 then
  begin
    hanoi(n - 1, source, spare, target);
    writeln('move disc ', n:1, ' from ', source, ' to ', target);
    hanoi(n - 1, spare, target, source)
  end
end;

begin
  for n := 0 to 15 do write(fib(n):5);
  writeln;
  writeln('gcd(1071, 462) = ', gcd(1071, 462):1);
  for n := 7 to 10 do
    if iseven(n) then writeln(n:2, ' is even')
    else writeln(n:2, ' is odd');
  hanoi(3, 'a', 'c', 'b')
end.
