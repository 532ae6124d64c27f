-- The eight queens by recursion over boolean arrays: the free columns
-- and the free diagonals of both directions (the second offset by n),
-- set and cleared around each recursive call; every solution is counted
-- and folded into a sum.
local n, rounds = 8, 590
local col, up, down, pos = {}, {}, {}, {}
local found, s = 0, 0

local function place(i)
  for j = 1, n do
    if col[j] and up[i + j] and down[i - j + n] then
      pos[i] = j
      col[j] = false
      up[i + j] = false
      down[i - j + n] = false
      if i < n then
        place(i + 1)
      else
        found = found + 1
        if found == 10000 then found = 0 end
        for k = 1, n do s = (s + pos[k] * k) % 1000 end
      end
      col[j] = true
      up[i + j] = true
      down[i - j + n] = true
    end
  end
end

for i = 1, n do col[i] = true end
for i = 2, 16 do up[i] = true end
for i = 1, 15 do down[i] = true end
for r = 1, rounds do place(1) end
print("solutions: " .. found .. " sum: " .. s)
local line = {}
for i = 1, n do line[i] = string.format("%2d", pos[i]) end
print(table.concat(line))
