program cases;
{ case on integers (negative labels, gaps, else), characters and an
  enumeration. }
type day = (mon, tue, wed, thu, fri, sat, sun);
var i: integer;
    c: char;
    d: day;

begin
  for i := -3 to 12 do
  begin
    case i of
      -3, -1: write('n');
      0: write('z');
      1, 2, 3: write('s');
      7: write('7');
      10: write('t')
    else
      write('.')
    end
  end;
  writeln;
  for i := 0 to 9 do
    case i mod 3 of
      0: write('a');
      1: write('b');
      2: write('c')
    end;
  writeln;
  c := 'a';
  while c <= 'k' do
  begin
    case c of
      'a', 'e', 'i', 'o', 'u': write('V');
      'b', 'c', 'd': write('b')
    else
      write(c)
    end;
    c := succ(c)
  end;
  writeln;
  for d := mon to sun do
    case d of
      sat, sun: write(' weekend');
      wed: write(' middle')
    else
      write(ord(d):2)
    end;
  writeln;
  { a value beyond every label and no else: nothing happens }
  i := 100;
  case i of
    1: writeln('one');
    2: writeln('two')
  end;
  writeln('done')
end.
