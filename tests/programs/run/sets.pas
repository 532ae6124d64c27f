program sets;
{ Sets of 0..63 with elements at both ends, and a sieve kept in a set. }
type small = set of 0..63;
     colour = (red, green, blue, yellow);
     colours = set of colour;
var s, t, u, primes: small;
    i, j: integer;
    c: colour;
    warm: colours;

procedure show(x: small);
var e: integer;
begin
  write('[');
  for e := 0 to 63 do
    if e in x then write(e:3);
  writeln(' ]')
end;

begin
  s := [0, 1, 2, 62, 63];
  t := [1, 3, 5, 63];
  show(s);
  show(s + t);
  show(s * t);
  show(s - t);
  show(t - s);
  u := [];
  show(u);
  i := 40;
  u := [i, i + 1, 7];
  show(u);
  if [1, 63] <= s then writeln('subset');
  if s >= [0, 62] then writeln('superset');
  if not ([3] <= s) then writeln('3 not in s');
  if s * t = [1, 63] then writeln('equal');
  if s <> t then writeln('different');
  if [] <= t then writeln('empty is a subset');

  primes := [];
  for i := 2 to 63 do primes := primes + [i];
  for i := 2 to 7 do
    if i in primes then
    begin
      j := i * i;
      while j <= 63 do
      begin
        primes := primes - [j];
        j := j + i
      end
    end;
  show(primes);

  warm := [red, yellow];
  for c := red to yellow do
    if c in warm then write(ord(c):2) else write(' -');
  writeln;
  warm := warm + [green] - [red];
  for c := red to yellow do
    if c in warm then write(ord(c):2) else write(' -');
  writeln
end.
