program hanoi;
{ The towers of Hanoi with var parameters: three pegs, records of a
  height and an array of discs, are passed by reference to a recursive
  procedure, which moves twelve discs one by one and counts the moves
  and a checksum through var parameters. }
const discs = 12;
      rounds = 1630;
type peg = record
             h: integer;
             d: array [1..discs] of integer
           end;
var a, b, c: peg;
    r, i, moves, sum: integer;

procedure move1(var src, dst: peg; var moves, sum: integer);
var x: integer;
begin
  x := src.d[src.h];
  src.h := src.h - 1;
  dst.h := dst.h + 1;
  dst.d[dst.h] := x;
  moves := moves + 1;
  if moves = 10000 then moves := 0;
  sum := (sum + x * dst.h) mod 1000
end;

procedure solve(k: integer; var src, dst, via: peg; var moves, sum: integer);
begin
  if k = 1 then move1(src, dst, moves, sum)
  else
  begin
    solve(k - 1, src, via, dst, moves, sum);
    move1(src, dst, moves, sum);
    solve(k - 1, via, dst, src, moves, sum)
  end
end;

begin
  a.h := discs;
  for i := 1 to discs do a.d[i] := discs + 1 - i;
  b.h := 0;
  c.h := 0;
  moves := 0;
  sum := 0;
  for r := 1 to rounds do
    case r mod 3 of
      1: solve(discs, a, b, c, moves, sum);
      2: solve(discs, b, c, a, moves, sum);
      0: solve(discs, c, a, b, moves, sum)
    end;
  writeln('moves: ', moves:1, ' sum: ', sum:1);
  writeln('heights: ', a.h:1, ' ', b.h:1, ' ', c.h:1)
end.
