-- Three nested for loops, 40 x 3000 x 150, over a remainder expression.
-- Every operand is non-negative, so % gives Pascal's mod.
local s = 1
for r = 1, 40 do
  for i = 1, 3000 do
    for j = 1, 150 do
      s = (s + (i % 150) * j) % 1000
    end
  end
end
print("sum: " .. s)
