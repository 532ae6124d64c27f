program console;
{ Numbers and characters from the console: a count, then that many lines
  of numbers, then a line of characters. }
var n, i, a, b, sum: integer;
    c1, c2, c3: char;

begin
  write('How many? ');
  read(n);
  readln;
  writeln;
  sum := 0;
  for i := 1 to n do
  begin
    read(a, b);
    readln;
    sum := sum + a * b;
    writeln(a:6, b:6, a * b:8)
  end;
  writeln('sum ', sum:1);
  read(c1, c2, c3);
  readln;
  writeln(c3, c2, c1);
  read(a);
  writeln(a + 1:6)
end.
