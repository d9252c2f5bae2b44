assert(data.list[1] == 1 and data.list[2][2] == 3)
