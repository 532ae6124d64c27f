-- Recursive calls: fib(23) by the doubly recursive definition, 320 times.
local function fib(n)
  if n < 2 then return n
  else return fib(n - 1) + fib(n - 2) end
end
local result
for n = 1, 320 do result = fib(23) end
print("fib(23) = " .. result)
