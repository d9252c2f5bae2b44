assert(data.s.f0 == 0 and data.s.f18 == 18)
-- A repeated field name keeps the value given last, in every Lua.
assert(data.s.f3 == 20 and data.s.f19 == "21")
