assert(header.data.version == 3, "version")
local hero = record["hero"].data.hero
assert(hero.hp == 250, "hp from the command line")
assert(hero.at.x == 0 and hero.at.y == 0, "origin from the included file")
assert(hero.name == 'Sir "Bob"', hero.name)
