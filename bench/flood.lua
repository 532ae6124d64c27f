-- Flood fill by nested functions: a function with a grid of its own
-- counts the regions of open cells, and a recursive closure in it fills
-- one region, reaching the grid and the region's size as upvalues.
local n, m, rounds = 24, 25, 6700
local seed, t = 1, 0

local function count()
  local g = {}
  for i = 0, m do
    local gi = {}
    for j = 0, m do gi[j] = 0 end
    g[i] = gi
  end
  for i = 1, n do
    local gi = g[i]
    for j = 1, n do
      seed = (seed * 29 + 7) % 1024
      if seed < 600 then gi[j] = 1 end
    end
  end
  local size = 0
  local function fill(i, j)
    local gi = g[i]
    if gi[j] == 1 then
      gi[j] = 2
      size = size + 1
      fill(i - 1, j)
      fill(i + 1, j)
      fill(i, j - 1)
      fill(i, j + 1)
    end
  end
  local regions, largest = 0, 0
  for i = 1, n do
    local gi = g[i]
    for j = 1, n do
      if gi[j] == 1 then
        size = 0
        fill(i, j)
        regions = regions + 1
        if size > largest then largest = size end
      end
    end
  end
  return regions, largest
end

local regions, largest
for r = 1, rounds do
  seed = (seed + r) % 1024
  regions, largest = count()
  t = (t + regions * 7 + largest) % 1000
end
print("regions: " .. regions .. " largest: " .. largest)
print("sum: " .. t)
