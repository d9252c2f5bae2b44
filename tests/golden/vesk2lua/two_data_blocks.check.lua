assert(data.hp == 2)
