assert(data.hp == 100, "hp")
assert(data.pos.x == 1.5 and data.pos.y == -2.0, "pos")
assert(type(record) == "table" and next(record) == nil, "record")
