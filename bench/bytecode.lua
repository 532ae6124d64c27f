-- An interpreter of a small stack machine, dispatching by an if chain
-- on the opcode: the main chunk assembles a loop that sums squares
-- modulo 1000, and the interpreter runs it round after round with a
-- limit that changes each round.
local rounds = 3300
local ophalt, oppush, opload, opstore, opadd, opsub = 0, 1, 2, 3, 4, 5
local opmul, opmod, opjz, opjmp, ople = 6, 7, 8, 9, 10
local code, stack, vars = {}, {}, {}
for v = 0, 7 do vars[v] = 0 end
local size = 0
local steps = 0

local function emit(x)
  code[size] = x
  size = size + 1
end

local function run()
  local pc, sp = 0, 0
  while true do
    local op = code[pc]
    pc = pc + 1
    steps = steps + 1
    if steps == 10000 then steps = 0 end
    if op == ophalt then
      break
    elseif op == oppush then
      sp = sp + 1
      stack[sp] = code[pc]
      pc = pc + 1
    elseif op == opload then
      sp = sp + 1
      stack[sp] = vars[code[pc]]
      pc = pc + 1
    elseif op == opstore then
      vars[code[pc]] = stack[sp]
      sp = sp - 1
      pc = pc + 1
    elseif op == opadd then
      sp = sp - 1; stack[sp] = stack[sp] + stack[sp + 1]
    elseif op == opsub then
      sp = sp - 1; stack[sp] = stack[sp] - stack[sp + 1]
    elseif op == opmul then
      sp = sp - 1; stack[sp] = stack[sp] * stack[sp + 1]
    elseif op == opmod then
      sp = sp - 1; stack[sp] = stack[sp] % stack[sp + 1]
    elseif op == opjz then
      if stack[sp] == 0 then pc = code[pc] else pc = pc + 1 end
      sp = sp - 1
    elseif op == opjmp then
      pc = code[pc]
    elseif op == ople then
      sp = sp - 1
      if stack[sp] <= stack[sp + 1] then stack[sp] = 1 else stack[sp] = 0 end
    end
  end
end

-- v0 := 0; v1 := 1;
-- while v1 <= v2 do begin v0 := (v0 + v1 * v1) mod 1000; v1 := v1 + 1 end;
-- v3 := v2 * 10 - v0
emit(oppush); emit(0); emit(opstore); emit(0)
emit(oppush); emit(1); emit(opstore); emit(1)
local loop = size
emit(opload); emit(1); emit(opload); emit(2); emit(ople)
emit(opjz); local endjump = size; emit(0)
emit(opload); emit(0); emit(opload); emit(1); emit(opload); emit(1)
emit(opmul); emit(opadd); emit(oppush); emit(1000); emit(opmod)
emit(opstore); emit(0)
emit(opload); emit(1); emit(oppush); emit(1); emit(opadd)
emit(opstore); emit(1)
emit(opjmp); emit(loop)
code[endjump] = size
emit(opload); emit(2); emit(oppush); emit(10); emit(opmul)
emit(opload); emit(0); emit(opsub)
emit(opstore); emit(3)
emit(ophalt)
local t = 0
for r = 1, rounds do
  vars[2] = 100 + r % 70
  run()
  t = (t + vars[0] + vars[3] % 7) % 1000
end
print("code size: " .. size .. " last sum: " .. vars[0])
print("sum: " .. t .. " steps: " .. steps)
