program strings;
{ Strings as packed arrays of char: assignment, comparison, widths at least
  as wide as the string, value and var parameters. }
type word8 = packed array[1..8] of char;
var names: array[1..5] of word8;
    w, t: word8;
    i, j: integer;
    c: char;

procedure upper(var s: word8);
var k: integer;
begin
  for k := 1 to 8 do
    if (s[k] >= 'a') and (s[k] <= 'z') then s[k] := chr(ord(s[k]) - 32)
end;

procedure reversed(s: word8);
var k: integer;
begin
  for k := 8 downto 1 do write(s[k]);
  writeln('|')
end;

function vowels(s: word8): integer;
var k, n: integer;
begin
  n := 0;
  for k := 1 to 8 do
    if (s[k] = 'a') or (s[k] = 'e') or (s[k] = 'i') or (s[k] = 'o') or (s[k] = 'u') then n := n + 1;
  vowels := n
end;

begin
  names[1] := 'pascal  ';
  names[2] := 'algol   ';
  names[3] := 'basic   ';
  names[4] := 'ada     ';
  names[5] := 'fortran ';
  for i := 1 to 5 do writeln(names[i]:10, vowels(names[i]):3);
  { a simple exchange sort on the whole strings }
  for i := 1 to 4 do
    for j := i + 1 to 5 do
      if names[j] < names[i] then
      begin
        t := names[i];
        names[i] := names[j];
        names[j] := t
      end;
  for i := 1 to 5 do write(names[i]:9);
  writeln;
  w := names[5];
  upper(w);
  writeln(w, '|', names[5], '|');
  reversed(w);
  if w <> names[5] then writeln('changed');
  if names[1] = 'ada     ' then writeln('ada first');
  if 'abc' < 'abd' then writeln('abc < abd');
  if 'b' > 'a' then writeln('b > a');
  c := 'q';
  writeln(c:1, c:3, 'xy':2, 'xyz':6, '':0, '|');
  writeln('It''s quoted')
end.
