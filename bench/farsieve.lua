-- The sieve of Eratosthenes on the odd numbers 3 to 16383 (8191 flags),
-- 1200 times over.
local size, rounds = 8190, 1200
local flags = {}
local count = 0
for round = 1, rounds do
  count = 0
  for i = 0, size do flags[i] = true end
  for i = 0, size do
    if flags[i] then
      local prime = i + i + 3
      local k = i + prime
      while k <= size do
        flags[k] = false
        k = k + prime
      end
      count = count + 1
    end
  end
end
print("primes: " .. count)
