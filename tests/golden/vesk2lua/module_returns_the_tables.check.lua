-- The module form sets no global: its tables come back from the chunk.
assert(data == nil and header == nil and record == nil)
