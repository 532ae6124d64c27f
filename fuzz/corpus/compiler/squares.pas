program squares;
{ Writes a table of squares to the text file squares.txt. }
var table: text;
    i: integer;
begin
  rewrite(table, 'squares.txt');
  writeln(table, '  n    n*n');
  for i := 1 to 20 do writeln(table, i:3, i * i:7);
  close(table);
  writeln('squares.txt written')
end.
