program words;
{ Text in char arrays: a buffer of 2000 characters (words of letters,
  blanks and full stops) is scanned for its words, its longest word and
  the count of each letter, and then changed in place by rot13 and one
  new character, round after round. }
const len = 2000;
      rounds = 3800;
var buf: array [1..len] of char;
    count: array ['a'..'z'] of integer;
    seed, r, i, n, w, longest, sum: integer;
    c: char;
    inword: boolean;

function nextch: char;
begin
  seed := (seed * 29 + 7) mod 1024;
  if seed < 160 then nextch := ' '
  else if seed < 180 then nextch := '.'
  else nextch := chr(ord('a') + seed mod 26)
end;

begin
  seed := 1;
  for i := 1 to len do buf[i] := nextch;
  w := 0;
  longest := 0;
  sum := 0;
  for r := 1 to rounds do
  begin
    for c := 'a' to 'z' do count[c] := 0;
    inword := false;
    n := 0;
    for i := 1 to len do
    begin
      c := buf[i];
      if (c >= 'a') and (c <= 'z') then
      begin
        count[c] := count[c] + 1;
        n := n + 1;
        if not inword then
        begin
          w := w + 1;
          if w = 10000 then w := 0;
          inword := true
        end
      end
      else
      begin
        if n > longest then longest := n;
        n := 0;
        inword := false
      end
    end;
    for c := 'a' to 'z' do
      sum := (sum + count[c] mod 1000 * (ord(c) - ord('a') + 1)) mod 1000;
    for i := 1 to len do
    begin
      c := buf[i];
      if (c >= 'a') and (c <= 'z') then
        buf[i] := chr((ord(c) - ord('a') + 13) mod 26 + ord('a'))
    end;
    buf[r mod len + 1] := nextch
  end;
  writeln('words: ', w:1, ' longest: ', longest:1, ' letters: ', sum:1);
  for i := 1 to 40 do write(buf[i]);
  writeln
end.
