assert(data.s[1] == "a\0b" and #data.s[1] == 3)
assert(data.s[2] == "c\rd" and data.s[3] == "e\r\nf" and data.s[4] == "g\nh")
