program sieve;
{ The primes up to max, ten to a line, by the sieve of Eratosthenes. }
const max = 1000;
var prime: array [2..max] of boolean;
    i, j, count: integer;
begin
  for i := 2 to max do prime[i] := true;
  count := 0;
  for i := 2 to max do
    if prime[i] then
    begin
      count := count + 1;
      write(i:5);
      if count mod 10 = 0 then writeln;
      j := i + i;
      while j <= max do
      begin
        prime[j] := false;
        j := j + i
      end
    end;
  writeln;
  writeln('primes up to ', max:1, ': ', count:1)
end.
