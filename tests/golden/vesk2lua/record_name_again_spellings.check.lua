-- Spellings of one key are one record: the second replaces the first.
local keys = 0
for _ in pairs(record) do keys = keys + 1 end
assert(keys == 13, keys)
for _, key in ipairs({ 'y"', "a\\b", "A", "\195\169", "tab\there", "onetwo", "line\nbreak", "'q", "\\q",
                       "\\x41", "a\8", "A9", "\\6509" }) do
  assert(record[key], key)
end
