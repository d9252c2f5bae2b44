assert(data.kind == "single" and data.hp == 0 and data.list[2] == -2.0 and data.list[4] == 0.0015)
