-- The escapes copied as written mean what they meant in the source.
assert(record["each copied escape"].data.name == "\a\b\f\n\r\t\v\\\"'")
assert(record["each copied escape"].data.tag == "id\twith a tab")
local long = record["longer than a block, escapes past the sixteenth character"].data
assert(long.name == 'a long name of more than sixteen "characters" with a quote\nand a line feed at its end\n')
assert(long.kind == 'a"b' and long.tag == "\\")
assert(record["escapes the writer changes"].data.name == "AAHend")
assert(record["escapes Lua does not read"].data.name == "\\d and \\q")
assert(record["a raw line feed after an escape"].data.name == '"\ntwo lines')
