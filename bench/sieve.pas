program sieve;
{ The primes up to 8190 by the sieve of Eratosthenes, 1200 times over. }
const size = 8190; rounds = 1200;
var i, j, count, round: integer;
    flags: array [2..size] of boolean;
begin
  for round := 1 to rounds do
  begin
    count := 0;
    for i := 2 to size do flags[i] := true;
    for i := 2 to size do
      if flags[i] then
      begin
        count := count + 1;
        j := i + i;
        while j <= size do
        begin
          flags[j] := false;
          j := j + i
        end
      end
  end;
  writeln('primes: ', count:1)
end.
