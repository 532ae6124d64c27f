program lm;
var a: integer;
    v: a;
begin
{ only the first 120 characters of a line count -----------------------------------------------------------------------} @@ never listed, never scanned
	v := zz
end.
