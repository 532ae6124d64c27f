program flood;
{ Flood fill by nested procedures: a procedure with a grid of its own
  counts the regions of open cells through var parameters, and a
  recursive procedure nested in it fills one region, reaching the grid
  and the region's size in the enclosing frame. }
const n = 24;
      m = 25;
      rounds = 6700;
var seed, r, regions, largest, t: integer;

procedure count(var regions, largest: integer);
var g: array [0..m, 0..m] of integer;
    i, j, size: integer;

  procedure fill(i, j: integer);
  begin
    if g[i, j] = 1 then
    begin
      g[i, j] := 2;
      size := size + 1;
      fill(i - 1, j);
      fill(i + 1, j);
      fill(i, j - 1);
      fill(i, j + 1)
    end
  end;

begin
  for i := 0 to m do
    for j := 0 to m do g[i, j] := 0;
  for i := 1 to n do
    for j := 1 to n do
    begin
      seed := (seed * 29 + 7) mod 1024;
      if seed < 600 then g[i, j] := 1
    end;
  regions := 0;
  largest := 0;
  for i := 1 to n do
    for j := 1 to n do
      if g[i, j] = 1 then
      begin
        size := 0;
        fill(i, j);
        regions := regions + 1;
        if size > largest then largest := size
      end
end;

begin
  seed := 1;
  t := 0;
  for r := 1 to rounds do
  begin
    seed := (seed + r) mod 1024;
    count(regions, largest);
    t := (t + regions * 7 + largest) mod 1000
  end;
  writeln('regions: ', regions:1, ' largest: ', largest:1);
  writeln('sum: ', t:1)
end.
