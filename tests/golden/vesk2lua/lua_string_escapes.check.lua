-- Escapes that Lua 5.4 reads keep their meaning, in forms that every Lua
-- reads; the ones it rejects stand for the backslash and what follows.
assert(data.simple == "\7\8\12\10\13\9\11\92\34'")
assert(data.hex == "A~\255\0")
assert(data.decimal == "ABC1\0")
assert(data.utf8 == "H\195\169\226\130\172\244\143\191\191\253\191\191\191\191\191")
assert(data.skip == "ab")
assert(data.broken == "line\nnext")
local rejected = { [[C:\data]], [[\999]], [[\256]], [[\x4g]], [[\x]], [[\u{}]], [[\u{80000000}]], [[\u{41]], [[\q]], [[a\ b]] }
assert(#data.rejected == #rejected)
for i, s in ipairs(rejected) do assert(data.rejected[i] == s, i) end
