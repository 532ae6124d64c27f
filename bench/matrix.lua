-- Matrix products on 2-D arrays: c := a * b for 30 x 30 integer
-- matrices, then a is made anew from c, round after round.
local n, rounds = 30, 540
local a, b, c = {}, {}, {}
for i = 1, n do
  local ai, bi = {}, {}
  for j = 1, n do
    ai[j] = (i * 7 + j * 3) % 10
    bi[j] = (i * 5 + j * 11) % 10
  end
  a[i], b[i], c[i] = ai, bi, {}
end
local t = 0
for r = 1, rounds do
  for i = 1, n do
    local ai, ci = a[i], c[i]
    for j = 1, n do
      local s = 0
      for k = 1, n do s = s + ai[k] * b[k][j] end
      ci[j] = s
    end
  end
  for i = 1, n do
    local ai, ci = a[i], c[i]
    for j = 1, n do ai[j] = (ci[j] // 10 + i + j) % 10 end
  end
  t = (t + c[r % n + 1][r * 7 % n + 1]) % 1000
end
local s = 0
for i = 1, n do
  local ci = c[i]
  for j = 1, n do s = (s + ci[j]) % 1000 end
end
print("sampled: " .. t)
print("sum of c: " .. s)
print("c[1, 1]: " .. c[1][1] .. " c[n, n]: " .. c[n][n])
