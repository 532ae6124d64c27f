program arith;
{ Integer arithmetic at the edges of 16 bits: every result is kept in a
  variable before it is written, so that it wraps as a 16-bit value. }
var a, b, c, i: integer;
    big, small: integer;

procedure show(x: integer);
begin
  write(x:7)
end;

begin
  big := 32767;
  small := -32767 - 1;
  c := big + 1; show(c);
  c := small - 1; show(c);
  c := big + big; show(c);
  c := small + small; show(c);
  c := -small; show(c);
  writeln;
  a := 300; b := 300;
  c := a * b; show(c);
  a := 256; c := a * a; show(c);
  a := 181; c := a * a; show(c);
  a := 182; c := a * a; show(c);
  a := -255; b := 129; c := a * b; show(c);
  writeln;
  { div truncates toward zero; mod takes the sign of the dividend }
  for i := 1 to 4 do
  begin
    case i of
      1: begin a := 7; b := 2 end;
      2: begin a := -7; b := 2 end;
      3: begin a := 7; b := -2 end;
      4: begin a := -7; b := -2 end
    end;
    c := a div b; show(c);
    c := a mod b; show(c)
  end;
  writeln;
  c := small div 2; show(c);
  c := small mod 10; show(c);
  c := big div 7; show(c);
  c := big mod 7; show(c);
  a := -1; c := small div a; show(c);
  writeln;
  { hexadecimal constants and comparisons at the edges }
  a := $7FFF; show(a);
  a := $00FF; show(a);
  a := $1234; show(a);
  if small < big then write(' lt') else write(' ge');
  if small + 1 > small then write(' gt') else write(' le');
  if big >= big then write(' ge') else write(' lt');
  if small <> big then write(' ne') else write(' eq');
  writeln;
  { odd, succ, pred, ord, chr }
  for i := -3 to 3 do
    if odd(i) then write('o') else write('e');
  c := succ(big); show(c);
  c := pred(small); show(c);
  c := ord('A'); show(c);
  write(chr(c + 25):2);
  writeln;
  { a long sum that wraps several times }
  c := 0;
  for i := 1 to 1000 do c := c + i * 7;
  show(c);
  c := 1;
  for i := 1 to 20 do c := c * 3;
  show(c);
  writeln
end.
