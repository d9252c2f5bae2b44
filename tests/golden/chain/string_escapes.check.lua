-- Through veskpp, a double-quoted string keeps its escapes for vesk2lua,
-- and a single-quoted one holds its backslashes as characters.
assert(data.simple == "\7\8\12\10\13\9\11\92\34'")
assert(data.hex == "A~\255\0")
assert(data.decimal == "ABC1\0")
assert(data.utf8 == "H\195\169\226\130\172")
assert(data.skip == "ab")
local rejected = { [[C:\data]], [[\999]], [[\x4g]], [[\u{}]], [[\q]] }
for i, s in ipairs(rejected) do assert(data.rejected[i] == s and data.single[i] == s, i) end
assert(data.single[6] == [[\x41]])
