-- Text in arrays of character codes: a buffer of 2000 characters (words
-- of letters, blanks and full stops) is scanned for its words, its
-- longest word and the count of each letter, and then changed in place
-- by rot13 and one new character, round after round.
local len, rounds = 2000, 3800
local a, z = string.byte("a"), string.byte("z")
local blank, stop = string.byte(" "), string.byte(".")
local buf, count = {}, {}
local seed = 1

local function nextch()
  seed = (seed * 29 + 7) % 1024
  if seed < 160 then return blank
  elseif seed < 180 then return stop
  else return a + seed % 26 end
end

for i = 1, len do buf[i] = nextch() end
local w, longest, sum = 0, 0, 0
for r = 1, rounds do
  for c = a, z do count[c] = 0 end
  local inword, n = false, 0
  for i = 1, len do
    local c = buf[i]
    if c >= a and c <= z then
      count[c] = count[c] + 1
      n = n + 1
      if not inword then
        w = w + 1
        if w == 10000 then w = 0 end
        inword = true
      end
    else
      if n > longest then longest = n end
      n = 0
      inword = false
    end
  end
  for c = a, z do sum = (sum + count[c] % 1000 * (c - a + 1)) % 1000 end
  for i = 1, len do
    local c = buf[i]
    if c >= a and c <= z then buf[i] = (c - a + 13) % 26 + a end
  end
  buf[r % len + 1] = nextch()
end
print("words: " .. w .. " longest: " .. longest .. " letters: " .. sum)
print(string.char(table.unpack(buf, 1, 40)))
