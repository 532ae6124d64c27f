program cases;
{ Case statements over integers, with negative labels and an otherwise
  arm, and over an enumeration. }
type colour = (red, green, blue, white);
var c: colour;
    i: integer;
begin
  for i := -2 to 12 do
  begin
    write(i:3, ' ');
    case i of
      0: writeln('zero');
      1, 3, 5, 7, 9: writeln('odd digit');
      2, 4, 6, 8: writeln('even digit');
      -1, -2: writeln('negative')
    otherwise
      writeln('large')
    end
  end;
  for c := red to white do
    case c of
      red: writeln('red');
      green: writeln('green');
      blue: writeln('blue')
    else writeln('white')
    end
end.
