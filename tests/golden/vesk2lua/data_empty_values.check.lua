assert(next(data.pos) == nil and #data.list == 0)
