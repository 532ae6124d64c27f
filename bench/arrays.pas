program arrays;
{ For loops over integer arrays with the lower bounds 1 and -250, up and
  down, indexed by the control variable and by an expression. }
const rounds = 14000;
var r, i, s, t: integer;
    a: array [1..500] of integer;
    b: array [-250..249] of integer;
begin
  t := 0;
  for r := 1 to rounds do
  begin
    for i := 1 to 500 do a[i] := i + r;
    for i := -250 to 249 do b[i] := a[i + 251] - i;
    s := 0;
    for i := 249 downto -250 do s := s + b[i] - a[i + 251];
    for i := 500 downto 2 do a[i] := a[i - 1] - a[i];
    for i := 1 to 500 do s := s + a[i];
    t := (t + s + 1000) mod 1000
  end;
  writeln('sum: ', t:1)
end.
