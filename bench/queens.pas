program queens;
{ The eight queens by recursion over boolean arrays: the free columns
  and the free diagonals of both directions, set and cleared around each
  recursive call; every solution is counted and folded into a sum. }
const n = 8;
      rounds = 590;
var col: array [1..n] of boolean;
    up: array [2..16] of boolean;
    down: array [-7..7] of boolean;
    pos: array [1..n] of integer;
    r, i, found, s: integer;

procedure place(i: integer);
var j, k: integer;
begin
  for j := 1 to n do
    if col[j] and up[i + j] and down[i - j] then
    begin
      pos[i] := j;
      col[j] := false;
      up[i + j] := false;
      down[i - j] := false;
      if i < n then place(i + 1)
      else
      begin
        found := found + 1;
        if found = 10000 then found := 0;
        for k := 1 to n do s := (s + pos[k] * k) mod 1000
      end;
      col[j] := true;
      up[i + j] := true;
      down[i - j] := true
    end
end;

begin
  for i := 1 to n do col[i] := true;
  for i := 2 to 16 do up[i] := true;
  for i := -7 to 7 do down[i] := true;
  found := 0;
  s := 0;
  for r := 1 to rounds do place(1);
  writeln('solutions: ', found:1, ' sum: ', s:1);
  for i := 1 to n do write(pos[i]:2);
  writeln
end.
