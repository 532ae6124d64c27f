-- The towers of Hanoi: three pegs, tables of discs with a height, are
-- passed to a recursive function, which moves twelve discs one by one
-- and counts the moves and a checksum in upvalues.
local discs, rounds = 12, 1630
local moves, sum = 0, 0

local function move1(src, dst)
  local x = src[src.h]
  src.h = src.h - 1
  local h = dst.h + 1
  dst.h = h
  dst[h] = x
  moves = moves + 1
  if moves == 10000 then moves = 0 end
  sum = (sum + x * h) % 1000
end

local function solve(k, src, dst, via)
  if k == 1 then
    move1(src, dst)
  else
    solve(k - 1, src, via, dst)
    move1(src, dst)
    solve(k - 1, via, dst, src)
  end
end

local a, b, c = {h = discs}, {h = 0}, {h = 0}
for i = 1, discs do a[i] = discs + 1 - i end
for r = 1, rounds do
  local k = r % 3
  if k == 1 then solve(discs, a, b, c)
  elseif k == 2 then solve(discs, b, c, a)
  else solve(discs, c, a, b) end
end
print("moves: " .. moves .. " sum: " .. sum)
print("heights: " .. a.h .. " " .. b.h .. " " .. c.h)
