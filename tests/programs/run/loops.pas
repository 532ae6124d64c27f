program loops;
{ for loops up and down over integers, characters and boundary values;
  while and repeat. }
var i, j, n: integer;
    c: char;
    b: 0..255;

begin
  for i := 1 to 1 do write(i:3);
  for i := 5 to 4 do write('never');
  for i := 10 downto 1 do write(i:3);
  for i := 1 downto 2 do write('never');
  writeln;
  for i := 32760 to 32767 do write(i:6);
  writeln;
  for i := -32767 - 1 to -32760 do write(i:7);
  writeln;
  for i := 32767 downto 32766 do write(i:6);
  writeln;
  for c := 'a' to 'j' do write(c);
  for c := 'z' downto 'u' do write(c);
  writeln;
  n := 0;
  for b := 0 to 255 do n := n + 1;
  writeln(n:4, b:4);
  n := 0;
  for b := 255 downto 250 do n := n + b;
  writeln(n:5);
  { nested loops: a small multiplication table }
  for i := 1 to 4 do
  begin
    for j := 1 to 6 do write(i * j:4);
    writeln
  end;
  { while and repeat }
  i := 1;
  while i < 1000 do i := i * 2;
  writeln(i:5);
  n := 0;
  repeat
    n := n + 1;
    i := i div 3
  until i = 0;
  writeln(n:3);
  { the Collatz steps of 27 }
  i := 27;
  n := 0;
  while i <> 1 do
  begin
    if odd(i) then i := 3 * i + 1 else i := i div 2;
    n := n + 1
  end;
  writeln('collatz ', n:1)
end.
