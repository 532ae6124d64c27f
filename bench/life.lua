-- The game of life on a 40 x 40 boolean grid with a dead border, sown
-- anew from a generator every 50 generations: each generation counts the
-- eight neighbours of every cell into a second grid, which is then copied
-- back and its population counted.
local n, m, rounds = 40, 41, 2200
local g, h = {}, {}
for i = 0, m do
  local gi, hi = {}, {}
  for j = 0, m do gi[j] = false; hi[j] = false end
  g[i], h[i] = gi, hi
end
local seed, t, pop = 1, 0, 0
for r = 1, rounds do
  if r % 50 == 1 then
    for i = 1, n do
      local gi = g[i]
      for j = 1, n do
        seed = (seed * 29 + 7) % 1024
        gi[j] = seed < 400
      end
    end
  end
  for i = 1, n do
    local up, row, down, hi = g[i - 1], g[i], g[i + 1], h[i]
    for j = 1, n do
      local c = 0
      if up[j - 1] then c = c + 1 end
      if up[j] then c = c + 1 end
      if up[j + 1] then c = c + 1 end
      if row[j - 1] then c = c + 1 end
      if row[j + 1] then c = c + 1 end
      if down[j - 1] then c = c + 1 end
      if down[j] then c = c + 1 end
      if down[j + 1] then c = c + 1 end
      hi[j] = c == 3 or (row[j] and c == 2)
    end
  end
  pop = 0
  for i = 1, n do
    local gi, hi = g[i], h[i]
    for j = 1, n do
      local v = hi[j]
      gi[j] = v
      if v then pop = pop + 1 end
    end
  end
  t = (t + pop) % 1000
end
print("last population: " .. pop)
print("sum: " .. t)
