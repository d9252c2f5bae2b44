-- Both fields take a value; the name keeps the one given last, in every Lua.
assert(data.p.x == 2)
