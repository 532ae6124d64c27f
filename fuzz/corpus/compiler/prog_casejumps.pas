program cs;
var i, j: integer;
begin
  i := 20;
  j := i * 300 + 1000;
  j := j + 1;
  case i of
    1: j := 10;
    3, 5: j := 300;
    otherwise j := 0
  end
end.
