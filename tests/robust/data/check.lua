-- The values that data/main.vesk declares, run after the chunk.
assert(data.name == "C:\\levels")
assert(data.title == "knight")
assert(data.start.x == 0 and data.start.y == 0)
assert(data.hp == 100)
assert(#data.path == 2 and data.path[2].x == 3 and data.path[2].y == 4)
assert(math.type(data["end"]) == "integer" and data["end"] == 7)
assert(record.boss.data.hp == 250)
