assert(type(header) == "table" and next(header) == nil)
assert(type(record.a) == "table")
