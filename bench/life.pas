program life;
{ The game of life on a 40 x 40 boolean grid with a dead border, sown
  anew from a generator every 50 generations: each generation counts the
  eight neighbours of every cell into a second grid, which is then copied
  back and its population counted. }
const n = 40;
      m = 41;
      rounds = 2200;
type grid = array [0..m, 0..m] of boolean;
var g, h: grid;
    seed, r, i, j, c, pop, t: integer;
begin
  seed := 1;
  for i := 0 to m do
    for j := 0 to m do
    begin
      g[i, j] := false;
      h[i, j] := false
    end;
  t := 0;
  for r := 1 to rounds do
  begin
    if r mod 50 = 1 then
      for i := 1 to n do
        for j := 1 to n do
        begin
          seed := (seed * 29 + 7) mod 1024;
          g[i, j] := seed < 400
        end;
    for i := 1 to n do
      for j := 1 to n do
      begin
        c := 0;
        if g[i - 1, j - 1] then c := c + 1;
        if g[i - 1, j] then c := c + 1;
        if g[i - 1, j + 1] then c := c + 1;
        if g[i, j - 1] then c := c + 1;
        if g[i, j + 1] then c := c + 1;
        if g[i + 1, j - 1] then c := c + 1;
        if g[i + 1, j] then c := c + 1;
        if g[i + 1, j + 1] then c := c + 1;
        h[i, j] := (c = 3) or (g[i, j] and (c = 2))
      end;
    pop := 0;
    for i := 1 to n do
      for j := 1 to n do
      begin
        g[i, j] := h[i, j];
        if g[i, j] then pop := pop + 1
      end;
    t := (t + pop) mod 1000
  end;
  writeln('last population: ', pop:1);
  writeln('sum: ', t:1)
end.
