program lists;
{ A linked list of records on the heap: built at its head, then walked. }
type link = ^node;
     node = record
              value: integer;
              next: link
            end;
var head, p: link;
    i, sum: integer;

procedure push(var list: link; v: integer);
var n: link;
begin
  new(n);
  n^.value := v;
  n^.next := list;
  list := n
end;

begin
  head := nil;
  for i := 1 to 10 do push(head, i * i);
  sum := 0;
  p := head;
  while p <> nil do
  begin
    write(p^.value:4);
    sum := sum + p^.value;
    p := p^.next
  end;
  writeln;
  writeln('sum of the squares: ', sum:1)
end.
