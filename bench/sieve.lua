-- The primes up to 8190 by the sieve of Eratosthenes, 1200 times over.
local size, rounds = 8190, 1200
local flags = {}
local count = 0
for round = 1, rounds do
  count = 0
  for i = 2, size do flags[i] = true end
  for i = 2, size do
    if flags[i] then
      count = count + 1
      local j = i + i
      while j <= size do
        flags[j] = false
        j = j + i
      end
    end
  end
end
print("primes: " .. count)
