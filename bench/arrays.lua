-- For loops over integer arrays with the lower bounds 1 and -250, up and
-- down, indexed by the control variable and by an expression.
local rounds = 14000
local a, b = {}, {}
local t = 0
for r = 1, rounds do
  for i = 1, 500 do a[i] = i + r end
  for i = -250, 249 do b[i] = a[i + 251] - i end
  local s = 0
  for i = 249, -250, -1 do s = s + b[i] - a[i + 251] end
  for i = 500, 2, -1 do a[i] = a[i - 1] - a[i] end
  for i = 1, 500 do s = s + a[i] end
  t = (t + s + 1000) % 1000
end
print("sum: " .. t)
