-- Nested loops over integer arithmetic.
local s = 0
for i = 1, 150 do
  for j = 1, 150 do
    for k = 1, 300 do
      s = math.fmod(s + i * j - k, 1000)
    end
  end
end
print("sum: " .. s)
