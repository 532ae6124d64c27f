-- Increments by constants and compare-and-branch: while and repeat loops
-- and if statements testing with <, <= and ~=.
local rounds = 400
local n, m = 0, 0
local r = 0
while r ~= rounds do
  local i = 0
  while i < 500 do
    local j = 0
    repeat
      j = j + 3
      if j <= 90 then n = n + 2 else n = n - 1 end
      if n < 0 then n = n + 997 end
      if j ~= 150 then m = m + 1 end
    until j == 300
    if m <= 5000 then m = m + 7 else m = m - 5000 end
    i = i + 1
  end
  r = r + 1
end
print("n: " .. n .. " m: " .. m)
