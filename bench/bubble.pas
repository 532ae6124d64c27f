program bubble;
{ Bubble sort in a procedure that takes the array as a var parameter:
  each round fills 300 integers from a generator, sorts them with early
  exit when a pass swaps nothing, counts the swaps and checks the
  order. }
const n = 300;
      rounds = 220;
type vector = array [1..n] of integer;
var v: vector;
    seed, r, i, swaps, bad, s: integer;

procedure sort(var a: vector; len: integer; var swaps: integer);
var i, j, x: integer;
    sorted: boolean;
begin
  i := len;
  repeat
    sorted := true;
    for j := 1 to i - 1 do
      if a[j] > a[j + 1] then
      begin
        x := a[j];
        a[j] := a[j + 1];
        a[j + 1] := x;
        sorted := false;
        swaps := swaps + 1;
        if swaps = 10000 then swaps := 0
      end;
    i := i - 1
  until sorted
end;

begin
  seed := 1;
  swaps := 0;
  bad := 0;
  s := 0;
  for r := 1 to rounds do
  begin
    for i := 1 to n do
    begin
      seed := (seed * 29 + 7) mod 1024;
      v[i] := seed - 500
    end;
    sort(v, n, swaps);
    for i := 2 to n do
      if v[i - 1] > v[i] then bad := bad + 1;
    s := (s + v[r mod n + 1] + 500) mod 1000
  end;
  writeln('swaps: ', swaps:1, ' out of order: ', bad:1);
  writeln('sum: ', s:1, ' least: ', v[1]:1, ' greatest: ', v[n]:1)
end.
