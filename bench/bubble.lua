-- Bubble sort in a function that takes the array: each round fills 300
-- integers from a generator, sorts them with early exit when a pass
-- swaps nothing, counts the swaps and checks the order.
local n, rounds = 300, 220
local v = {}
local seed, swaps, bad, s = 1, 0, 0, 0

local function sort(a, len)
  local i = len
  repeat
    local sorted = true
    for j = 1, i - 1 do
      local x, y = a[j], a[j + 1]
      if x > y then
        a[j], a[j + 1] = y, x
        sorted = false
        swaps = swaps + 1
        if swaps == 10000 then swaps = 0 end
      end
    end
    i = i - 1
  until sorted
end

for r = 1, rounds do
  for i = 1, n do
    seed = (seed * 29 + 7) % 1024
    v[i] = seed - 500
  end
  sort(v, n)
  for i = 2, n do
    if v[i - 1] > v[i] then bad = bad + 1 end
  end
  s = (s + v[r % n + 1] + 500) % 1000
end
print("swaps: " .. swaps .. " out of order: " .. bad)
print("sum: " .. s .. " least: " .. v[1] .. " greatest: " .. v[n])
