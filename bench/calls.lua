-- Calls and returns with parameters: the Takeuchi function tak(18, 12, 6)
-- and a function that stands for a procedure with a var parameter (it
-- returns the new value) called in a loop.
local rounds = 360

local function tak(x, y, z)
  if y < x then
    local a = tak(x - 1, y, z)
    local b = tak(y - 1, z, x)
    local c = tak(z - 1, x, y)
    return tak(a, b, c)
  else
    return z
  end
end

local function step(acc, v)
  acc = acc + v
  if acc > 8000 then acc = acc - 7919 end
  return acc
end

local s, t = 0, 0
for r = 1, rounds do
  t = tak(18, 12, 6)
  for j = 1, 2000 do s = step(s, t + j % 10) end
end
print("tak: " .. t .. " sum: " .. s)
