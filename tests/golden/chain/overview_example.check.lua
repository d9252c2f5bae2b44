assert(data.hp == 100)
assert(data.pos.x == 1.5 and data.pos.y == -2.0)
assert(math.type(data.pos.y) == "float")
