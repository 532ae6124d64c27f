-- Nested loops over integer arithmetic.
-- s + i * j - k goes below zero (s = 0, i = j = 1, k = 2), and Pascal's
-- mod truncates toward zero, keeping the sign of the dividend, while Lua's %
-- floors: the correction after % gives the truncated remainder, as
-- math.fmod would, without a library call in the innermost loop.
local s = 0
for i = 1, 150 do
  for j = 1, 150 do
    for k = 1, 1200 do
      local x = s + i * j - k
      s = x % 1000
      if x < 0 and s ~= 0 then s = s - 1000 end
    end
  end
end
print("sum: " .. s)
