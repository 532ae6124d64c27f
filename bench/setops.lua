-- Set operations in a loop on sets of 0..63, each set held as the bits
-- of an integer: elements added and taken away, union, intersection and
-- difference, membership, equality and inclusion, and the members of a
-- set counted by membership tests.
local rounds, steps = 500, 1000
local seed = 1
local a = 0
local b = 0
for _, e in ipairs({1, 2, 3, 5, 8, 13, 21, 34, 55}) do b = b | (1 << e) end
local same, incl, t = 0, 0, 0
for r = 1, rounds do
  for k = 1, steps do
    seed = (seed * 29 + 7) % 1024
    local x = seed % 64
    local y = seed // 16
    a = a | (1 << x)
    b = (b & ~(1 << y)) | (1 << ((x + y) % 64))
    if seed < 100 then a = a & ~b end
    local c = a & b
    local d = a & ~b
    if c | d == a then same = (same + x) % 10000 end
    if c & ~b == 0 then incl = (incl + y) % 10000 end
    if a & ~b == 0 then incl = (incl + 10) % 10000 end
    if a == b then same = (same + 10) % 10000 end
    local cnt = 0
    for i = 0, 63 do
      if (c >> i) & 1 ~= 0 then cnt = cnt + 1 end
    end
    if (a >> x) & 1 ~= 0 then cnt = cnt + 100 end
    if (b >> y) & 1 == 0 then cnt = cnt + 200 end
    t = (t + cnt) % 1000
  end
end
local cnt = 0
for i = 0, 63 do
  if (a >> i) & 1 ~= 0 then cnt = cnt + 1 end
end
print("sum: " .. t .. " same: " .. same .. " included: " .. incl)
print("members of a: " .. cnt)
