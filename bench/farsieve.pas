program farsieve;
{ The sieve of Eratosthenes on the odd numbers 3 to 16383 (8191 flags),
  1200 times over. The flags come first in the frame, so every scalar lies
  beyond displacement 255 and is reached through its address. }
const size = 8190; rounds = 1200;
var flags: array [0..size] of boolean;
    i, k, prime, count, round: integer;
begin
  for round := 1 to rounds do
  begin
    count := 0;
    for i := 0 to size do flags[i] := true;
    for i := 0 to size do
      if flags[i] then
      begin
        prime := i + i + 3;
        k := i + prime;
        while k <= size do
        begin
          flags[k] := false;
          k := k + prime
        end;
        count := count + 1
      end
  end;
  writeln('primes: ', count:1)
end.
