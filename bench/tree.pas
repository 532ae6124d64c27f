program tree;
{ A binary search tree on the heap: records linked by pointers, made by
  new, keys inserted by a recursive procedure through a var parameter and
  looked up by a loop, values summed through p^.value in a walk of the
  tree, whose nodes then go to a free list for the next round. }
const size = 500;
      rounds = 620;
type link = ^node;
     node = record
              key, value: integer;
              left, right: link
            end;
var root, free: link;
    seed, r, i, found, s, t: integer;

procedure insert(var p: link; k, v: integer);
begin
  if p = nil then
  begin
    if free = nil then new(p)
    else
    begin
      p := free;
      free := free^.left
    end;
    p^.key := k;
    p^.value := v;
    p^.left := nil;
    p^.right := nil
  end
  else if k < p^.key then insert(p^.left, k, v)
  else if k > p^.key then insert(p^.right, k, v)
  else p^.value := (p^.value * 3 + v) mod 1000
end;

function lookup(k: integer): integer;
var p: link;
begin
  lookup := -1;
  p := root;
  while p <> nil do
    if k < p^.key then p := p^.left
    else if k > p^.key then p := p^.right
    else
    begin
      lookup := p^.value;
      p := nil
    end
end;

procedure walk(p: link);
begin
  if p <> nil then
  begin
    walk(p^.left);
    s := (s + p^.value) mod 1000;
    walk(p^.right);
    p^.left := free;
    free := p
  end
end;

begin
  free := nil;
  seed := 1;
  found := 0;
  s := 0;
  t := 0;
  for r := 1 to rounds do
  begin
    root := nil;
    for i := 1 to size do
    begin
      seed := (seed * 29 + 7) mod 1024;
      insert(root, (seed * 13 + r) mod 600, i mod 100)
    end;
    for i := 0 to 1023 do
      if lookup(i) >= 0 then
      begin
        found := found + 1;
        if found = 10000 then found := 0;
        t := (t + lookup(i) * (i mod 10)) mod 1000
      end;
    walk(root)
  end;
  writeln('found: ', found:1);
  writeln('sum of values: ', s:1, ' lookups: ', t:1)
end.
