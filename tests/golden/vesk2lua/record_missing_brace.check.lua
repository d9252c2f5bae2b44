assert(record.a.data.hp == 1 and record.b.data.hp == 2 and record.c.data.hp == 3)
assert(next(record.d) == nil and data.hp == 4 and data.mp == 5)
