-- A binary search tree of tables: keys inserted and looked up by loops,
-- values summed in a walk of the tree, whose nodes then go to a free list
-- for the next round.
local size, rounds = 500, 620
local root, free = nil, nil
local seed, found, s, t = 1, 0, 0, 0

local function newnode(k, v)
  local p = free
  if p then
    free = p.left
    p.key, p.value, p.left, p.right = k, v, nil, nil
  else
    p = {key = k, value = v, left = nil, right = nil}
  end
  return p
end

local function insert(k, v)
  local p = root
  if not p then root = newnode(k, v) return end
  while true do
    local pk = p.key
    if k < pk then
      local q = p.left
      if not q then p.left = newnode(k, v) return end
      p = q
    elseif k > pk then
      local q = p.right
      if not q then p.right = newnode(k, v) return end
      p = q
    else
      p.value = (p.value * 3 + v) % 1000
      return
    end
  end
end

local function lookup(k)
  local p = root
  while p do
    local pk = p.key
    if k < pk then p = p.left
    elseif k > pk then p = p.right
    else return p.value end
  end
  return -1
end

local function walk(p)
  if p then
    walk(p.left)
    s = (s + p.value) % 1000
    walk(p.right)
    p.left = free
    free = p
  end
end

for r = 1, rounds do
  root = nil
  for i = 1, size do
    seed = (seed * 29 + 7) % 1024
    insert((seed * 13 + r) % 600, i % 100)
  end
  for i = 0, 1023 do
    if lookup(i) >= 0 then
      found = found + 1
      if found == 10000 then found = 0 end
      t = (t + lookup(i) * (i % 10)) % 1000
    end
  end
  walk(root)
end
print("found: " .. found)
print("sum of values: " .. s .. " lookups: " .. t)
