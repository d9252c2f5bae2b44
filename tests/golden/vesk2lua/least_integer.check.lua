-- Run by Lua 5.4: the least integer is an integer, the next a float.
assert(math.type(data.l) == "integer" and data.l == math.mininteger)
assert(math.type(data.a[1]) == "integer" and data.a[1] == math.mininteger)
assert(data.a[2] == math.mininteger + 1 and data.a[3] == 1)
assert(math.type(data.s.x) == "integer" and data.s.x == math.mininteger)
assert(data.s.y == math.maxinteger)
assert(math.type(data.past) == "float" and data.past == -2^63)
