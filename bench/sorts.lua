-- Quicksort and heap sort in functions on an array of 1000 integers:
-- each round fills the array from a generator and sorts it by quicksort,
-- fills it again and sorts it by heap sort, and checks both orders and
-- folds them into a sum.
local n, rounds = 1000, 380
local a = {}
local seed, bad, s = 1, 0, 0

local function fill()
  for i = 1, n do
    seed = (seed * 29 + 7) % 1024
    a[i] = seed * 8 + i % 8
  end
end

local function quick(lo, hi)
  local i, j = lo, hi
  local x = a[(lo + hi) // 2]
  repeat
    while a[i] < x do i = i + 1 end
    while x < a[j] do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1
      j = j - 1
    end
  until i > j
  if lo < j then quick(lo, j) end
  if i < hi then quick(i, hi) end
end

local function sift(l, r)
  local i, j = l, 2 * l
  local x = a[i]
  while j <= r do
    if j < r and a[j] < a[j + 1] then j = j + 1 end
    if x < a[j] then
      a[i] = a[j]
      i = j
      j = 2 * i
    else
      break
    end
  end
  a[i] = x
end

local function heapsort()
  for l = n // 2, 1, -1 do sift(l, n) end
  for r = n, 2, -1 do
    a[1], a[r] = a[r], a[1]
    sift(1, r - 1)
  end
end

local function check()
  for i = 2, n do
    if a[i - 1] > a[i] then bad = bad + 1 end
  end
  for i = 1, n do s = (s + a[i] % 100 * (i % 100)) % 1000 end
end

for r = 1, rounds do
  fill()
  quick(1, n)
  check()
  fill()
  heapsort()
  check()
end
print("out of order: " .. bad)
print("sum: " .. s)
print("first: " .. a[1] .. " last: " .. a[n])
