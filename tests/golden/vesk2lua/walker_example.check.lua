-- The frames give the globals header and data and the table record.
assert(header.data.version == 3)
assert(math.type(header.data.version) == "integer")
assert(data.hp == 10)
local knight = record.knight
assert(type(knight) == "table" and type(knight.data) == "table")
-- Both data fields of the record land under the one key data.
assert(knight.data.hp == 20 or knight.data.hp == 25)
local n = 0
for k in pairs(record) do n = n + 1 end
assert(n == 1, "record has one entry")
-- unit blocks give nothing.
assert(unit == nil and speed == nil)
