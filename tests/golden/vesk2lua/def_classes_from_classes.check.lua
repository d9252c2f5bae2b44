assert(data.b.a.x == 1 and data.b.a.y == 2 and data.b.z == 3)
