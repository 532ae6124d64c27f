program bytecode;
{ A case-driven interpreter of a small stack machine: the main program
  assembles a loop that sums squares modulo 1000, and the interpreter
  runs it round after round with a limit that changes each round. }
const rounds = 3300;
      ophalt = 0;
      oppush = 1;
      opload = 2;
      opstore = 3;
      opadd = 4;
      opsub = 5;
      opmul = 6;
      opmod = 7;
      opjz = 8;
      opjmp = 9;
      ople = 10;
type store = array [0..7] of integer;
var code: array [0..63] of integer;
    stack: array [1..16] of integer;
    vars: store;
    size, loop, endjump, r, t, steps: integer;

procedure emit(x: integer);
begin
  code[size] := x;
  size := size + 1
end;

procedure run;
var pc, sp, op: integer;
    going: boolean;
begin
  pc := 0;
  sp := 0;
  going := true;
  while going do
  begin
    op := code[pc];
    pc := pc + 1;
    steps := steps + 1;
    if steps = 10000 then steps := 0;
    case op of
      ophalt: going := false;
      oppush:
        begin
          sp := sp + 1;
          stack[sp] := code[pc];
          pc := pc + 1
        end;
      opload:
        begin
          sp := sp + 1;
          stack[sp] := vars[code[pc]];
          pc := pc + 1
        end;
      opstore:
        begin
          vars[code[pc]] := stack[sp];
          sp := sp - 1;
          pc := pc + 1
        end;
      opadd: begin sp := sp - 1; stack[sp] := stack[sp] + stack[sp + 1] end;
      opsub: begin sp := sp - 1; stack[sp] := stack[sp] - stack[sp + 1] end;
      opmul: begin sp := sp - 1; stack[sp] := stack[sp] * stack[sp + 1] end;
      opmod: begin sp := sp - 1; stack[sp] := stack[sp] mod stack[sp + 1] end;
      opjz:
        begin
          if stack[sp] = 0 then pc := code[pc] else pc := pc + 1;
          sp := sp - 1
        end;
      opjmp: pc := code[pc];
      ople:
        begin
          sp := sp - 1;
          if stack[sp] <= stack[sp + 1] then stack[sp] := 1
          else stack[sp] := 0
        end
    end
  end
end;

begin
  { v0 := 0; v1 := 1;
    while v1 <= v2 do begin v0 := (v0 + v1 * v1) mod 1000; v1 := v1 + 1 end;
    v3 := v2 * 10 - v0 }
  size := 0;
  emit(oppush); emit(0); emit(opstore); emit(0);
  emit(oppush); emit(1); emit(opstore); emit(1);
  loop := size;
  emit(opload); emit(1); emit(opload); emit(2); emit(ople);
  emit(opjz); endjump := size; emit(0);
  emit(opload); emit(0); emit(opload); emit(1); emit(opload); emit(1);
  emit(opmul); emit(opadd); emit(oppush); emit(1000); emit(opmod);
  emit(opstore); emit(0);
  emit(opload); emit(1); emit(oppush); emit(1); emit(opadd);
  emit(opstore); emit(1);
  emit(opjmp); emit(loop);
  code[endjump] := size;
  emit(opload); emit(2); emit(oppush); emit(10); emit(opmul);
  emit(opload); emit(0); emit(opsub);
  emit(opstore); emit(3);
  emit(ophalt);
  t := 0;
  steps := 0;
  for r := 1 to rounds do
  begin
    vars[2] := 100 + r mod 70;
    run;
    t := (t + vars[0] + vars[3] mod 7) mod 1000
  end;
  writeln('code size: ', size:1, ' last sum: ', vars[0]:1);
  writeln('sum: ', t:1, ' steps: ', steps:1)
end.
