program sr;
type pair = record
       n: integer;
       c: char
     end;
var s: array [1..4] of char;
    t: set of 0..63;
    r: pair;
begin
  s := 'ab';
  t := [1, 5];
  t := t + [0, 9, 10, 63];
  r.c := s[2];
  if 3 in t then write(s)
end.
