program textfiles;
{ Text files written and read back: lines of numbers and of characters,
  eoln and eof, a copy from one file to another, and an empty file. }
{$I twoargs.inc}
var f, g: text;
    i, j, k, sum, lines: integer;
    c: char;

begin
  rewrite(f, 'numbers.txt');
  for i := 1 to 5 do writeln(f, i:3, i * i:5, i * i * i:6);
  close(f);

  reset(f, 'numbers.txt');
  sum := 0;
  while not eof(f) do
  begin
    read(f, i, j, k);
    readln(f);
    sum := sum + i + j + k;
    write(k:5)
  end;
  close(f);
  writeln(' sum', sum:5);

  rewrite(f, 'words.txt');
  writeln(f, 'alpha beta');
  writeln(f);
  write(f, 'gamma');
  writeln(f, ' delta');
  writeln(f, 'x');
  close(f);

  { copy words.txt to upper.txt in capitals, line by line }
  reset(f, 'words.txt');
  rewrite(g, 'upper.txt');
  lines := 0;
  while not eof(f) do
  begin
    while not eoln(f) do
    begin
      read(f, c);
      if (c >= 'a') and (c <= 'z') then c := chr(ord(c) - 32);
      write(g, c)
    end;
    readln(f);
    writeln(g);
    lines := lines + 1
  end;
  close(f);
  close(g);
  writeln('lines ', lines:1);

  reset(g, 'upper.txt');
  while not eof(g) do
  begin
    i := 0;
    while not eoln(g) do
    begin
      read(g, c);
      write(c);
      i := i + 1
    end;
    readln(g);
    writeln(' (', i:1, ')')
  end;
  close(g);

  rewrite(f, 'empty.txt');
  close(f);
  reset(f, 'empty.txt');
  if eof(f) then writeln('empty file at its end');
  close(f)
end.
