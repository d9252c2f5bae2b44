-- Through veskpp a single-quoted string keeps the characters that vesk2lua
-- alone reads in it: its backslashes are ordinary characters.
assert(data.tmp == [[C:\tmp\new]], data.tmp)
assert(data.dir == [[C:\data]], data.dir)
assert(data.both == [[a\"b]], data.both)
assert(data.end_slash == [[two\\]], data.end_slash)
assert(data.quote == "it's", data.quote)
assert(#data.list == 3 and data.list[1] == [[\n]] and data.list[2] == [[\\]] and data.list[3] == [[\x41]])
