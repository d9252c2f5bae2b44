assert(data.m[1][1] == 1 and data.n[1].a == 1)
