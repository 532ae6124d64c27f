program rules;
{ Rules of this system that other Pascal compilers do not share; the
  expected output beside it is worked out by hand. }
var i, n: integer;
    c: char;
    f: text;
    p, q: ^integer;

begin
  i := -5;
  write(i, 12345:2, 12345:10);
  writeln;
  writeln('abcdef':3, '|', 'ab':1, '|');
  c := 'c';
  writeln(c:0, 7:0, '|');
  { no sign: the minus ends the number, and the 5 is the next character }
  read(i);
  read(c);
  writeln(i:3, c:2);
  readln;
  { the CR that ends a console line reads as a blank }
  n := 0;
  while not eoln do
  begin
    read(c);
    n := n + 1
  end;
  readln;
  writeln('read ', n:1);
  read(i, n);
  writeln(i:6, n:6);
  readln;
  { end of input on the console is known only once it has been read }
  if eof then writeln('eof too early');
  read(c);
  if eof then writeln('eof after the last read');
  writeln(ord(c):4);
  { status selects its file, so it is taken before the writeln }
  n := status(f);
  writeln(n:2);
  rewrite(f, 'rules.txt');
  n := status(f);
  writeln(n:2);
  close(f);
  n := status(f);
  writeln(n:2);
  new(p);
  new(q);
  release(p);
  new(q);
  if p = q then writeln('same cell again');
  halt;
  writeln('never written')
end.
