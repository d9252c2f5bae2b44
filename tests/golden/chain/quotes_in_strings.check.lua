assert(data.name == 'say "hi"', data.name)
assert(data.other == "it's", data.other)
