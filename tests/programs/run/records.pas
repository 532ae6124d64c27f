program records;
{ Records, arrays of records, pointers: a sorted tree and a list on the heap. }
type point = record
               x, y: integer
             end;
     shape = record
               corner: point;
               size: point;
               tag: char;
               filled: boolean
             end;
     tree = ^node;
     node = record
              key: integer;
              count: integer;
              left, right: tree
            end;
     cell = ^item;
     item = record
              value: integer;
              next: cell
            end;
var shapes: array[1..3] of shape;
    root: tree;
    head, p: cell;
    i, k, total: integer;
    a, b: point;

procedure insert(var t: tree; k: integer);
begin
  if t = nil then
  begin
    new(t);
    t^.key := k;
    t^.count := 1;
    t^.left := nil;
    t^.right := nil
  end
  else if k < t^.key then insert(t^.left, k)
  else if k > t^.key then insert(t^.right, k)
  else t^.count := t^.count + 1
end;

procedure walk(t: tree);
begin
  if t <> nil then
  begin
    walk(t^.left);
    write(t^.key:4);
    if t^.count > 1 then write('x', t^.count:1);
    walk(t^.right)
  end
end;

function height(t: tree): integer;
var l, r: integer;
begin
  if t = nil then height := 0
  else
  begin
    l := height(t^.left);
    r := height(t^.right);
    if l > r then height := l + 1 else height := r + 1
  end
end;

procedure area(s: shape; var result: integer);
begin
  result := s.size.x * s.size.y;
  s.size.x := 0  { a value parameter: the caller's record keeps its size }
end;

begin
  for i := 1 to 3 do
  begin
    shapes[i].corner.x := i;
    shapes[i].corner.y := -i;
    shapes[i].size.x := i * 10;
    shapes[i].size.y := i + 2;
    shapes[i].tag := chr(ord('a') + i - 1);
    shapes[i].filled := odd(i)
  end;
  for i := 1 to 3 do
  begin
    area(shapes[i], k);
    write(shapes[i].tag, ':', k:4, shapes[i].size.x:4, shapes[i].corner.y:3);
    if shapes[i].filled then writeln(' filled') else writeln(' open')
  end;
  a := shapes[2].corner;
  b := a;
  b.x := 99;
  writeln(a.x:3, a.y:3, b.x:3, b.y:3);

  root := nil;
  k := 17;
  for i := 1 to 20 do
  begin
    insert(root, k);
    k := (k * 13 + 7) mod 31
  end;
  walk(root);
  writeln;
  writeln('height ', height(root):1);

  head := nil;
  for i := 1 to 6 do
  begin
    new(p);
    p^.value := i * i;
    p^.next := head;
    head := p
  end;
  total := 0;
  p := head;
  while p <> nil do
  begin
    write(p^.value:3);
    total := total + p^.value;
    p := p^.next
  end;
  writeln(' =', total:4);
  if head^.next^.next^.value = 16 then writeln('third is 16')
end.
