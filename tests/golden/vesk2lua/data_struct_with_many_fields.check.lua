assert(data.s.f0 == 0 and data.s.f18 == 18)
