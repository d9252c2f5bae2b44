#!/usr/bin/env python3
"""Seeded generator of large vesk inputs for the benchmark.

  gen.py conv [--size MB] [--seed S] [-o FILE|-]
      Converter input: a definition block (classes, nested member blocks,
      select, arrays), a header, then data and record blocks with long arrays
      of struct values, strings, integers, floats, both kinds of comments and
      both separators.  Written as it is generated, so `-o -` streams any size
      through a pipe in constant memory.

  gen.py pp [--size MB] [--seed S] --dir DIR [--main -]
      Preprocessor input in three equivalent dialects, under DIR/vesk,
      DIR/cpp and DIR/m4: the same text with \\define / #define / define(),
      \\include / #include / include() and \\NAME / NAME / NAME.  Each dialect
      has a main file and include files spread over four search directories
      inc/a .. inc/d (pass -I inc/a ... -I inc/d from inside the dialect's
      directory).  With --main -, only the vesk dialect is made and its main
      file goes to standard output, generated on the fly.

  gen.py shape KIND [--size MB] [--seed S] (--dir DIR | -o -)
      One input shape as authors and veskpp write it, in DIR/main.vsk (and
      DIR/inc/ for what it includes); DIR/args gets the extra command-line
      words of veskpp, one per line.  KIND is one of SHAPES below: named
      variables one per line, records with data blocks (both as veskpp writes
      them), long runs of macro references and angle pairs, long strings,
      comment-heavy text, and a whole source for the chain (schema, macros
      and records, run as `veskpp | vesk2lua`).  With -o - instead of --dir,
      a plain shape (vars, records, strings, comments) goes to standard
      output, generated on the fly.

  gen.py small N [--seed S] --dir DIR
      N whole sources of 1 to 5 KB (schema, macros, records), as DIR/f0000.vsk
      and so on: the files of the per-run table.

  gen.py scale KIND N --dir DIR
      One input of a scaling series; KIND is vars, fields, macros, idirs or
      includes.  Writes DIR/input.vsk (and whatever it includes) and prints
      the extra command-line words the program needs, one per line, to
      DIR/args.

MB means 10^6 bytes.  The same seed always gives the same bytes.
"""

import argparse
import os
import random
import re
import sys

MB = 1000 * 1000

WORDS = ("amber ash azure bold brass bright cedar cinder cobalt copper coral crimson dawn "
         "deep dusk ember fern flint frost gale garnet gilded glass gloom granite hollow ivory "
         "jade lunar marble mist moss night oak onyx opal pale pine quartz raven rune sable "
         "sage scarlet shadow silver slate solar stone storm swift thorn tide umber velvet "
         "willow winter wolf").split()
NOUNS = ("axe blade bow cloak crown dagger drum flask gauntlet helm hammer horn lantern "
         "mace mantle orb pike ring robe rod scroll shield sling spear staff sword talisman "
         "tome wand").split()
MONSTERS = ("bat beetle boar crab drake ghoul goblin golem harpy imp kobold lich mole ogre "
            "rat serpent skeleton slime spider toad troll wisp wolf wraith").split()
KINDS = ["weapon", "armor", "potion", "scroll", "trinket"]
TAGS = ["rare", "fire", "ice", "cursed", "blessed", "heavy", "light", "quest", "unique",
        "stackable", "two-handed", "ranged"]
COMMENTS = ["balanced for the second act", "legacy value kept for old saves", "tuned by hand",
            "see the design notes", "placeholder until art lands", "do not reorder",
            "drop rates revised", "boss variant"]

SCHEMA = """\
def {
  [ world schema: edit with care ]
  class Vec2 : { x : float  y : float }
  class Vec3 : { x : float  y : float  z : float }
  class Color : { r : int  g : int  b : int  a : int }
  class Stats : {
    hp : int
    mp : int
    str : short
    dex : short
    luck : float
  }
  class Item : {
    id : ID
    name : string
    kind : select { "weapon" "armor" "potion" "scroll" "trinket" }
    weight : float
    price : long
    pos : Vec3
    tags[] : string
    stats : Stats
  }
  title : string
  version : int
  spawn : Vec3
  palette[] : Color
  items[] : Item
  monsters[] : {
    id : KEY
    name : string
    level : int
    pos : Vec2
    loot[] : int
    drops[] : { item : ID  chance : float }
    stats : Stats
  }
  // a nested block of blocks
  zones[] : {
    name : string
    bounds : { lo : Vec2  hi : Vec2 }
    weather : select { "clear" "rain" "snow" "fog" }
  }
}
"""


def fnum(rng, lo, hi, digits=2):
    """A float in one of the forms vesk reads: 1.5, -0.25, 3.75e+2, .5"""
    v = rng.uniform(lo, hi)
    r = rng.random()
    if r < 0.08:
        return "%.2fe+%d" % (v / 10, 1)
    if r < 0.12 and 0 < v < 1:
        return ("%.2f" % v)[1:]  # .NN
    s = "%.*f" % (digits, v)
    return "0.0" if s in ("-0.00", "-0.0") else s


def sep(rng):
    """Separators and spacing between values: nothing, a comma or a semicolon."""
    r = rng.random()
    return " " if r < 0.6 else (", " if r < 0.9 else "; ")


def string(rng, single_ok):
    name = "%s %s" % (rng.choice(WORDS).capitalize(), rng.choice(NOUNS))
    r = rng.random()
    if r < 0.05:
        return '"%s \\"of\\" %s"' % (name, rng.choice(WORDS))
    if r < 0.08:
        return '"%s\\n%s"' % (name, rng.choice(WORDS))
    if single_ok and r < 0.15:
        return "'%s'" % name
    return '"%s"' % name


def comment(rng):
    if rng.random() < 0.5:
        return " // " + rng.choice(COMMENTS)
    return " /* " + rng.choice(COMMENTS) + " */"


# ---- converter input ----

def stats_value(rng):
    return "{ %d %d %d %d %s }" % (rng.randint(1, 900), rng.randint(0, 300), rng.randint(1, 30),
                                   rng.randint(1, 30), fnum(rng, 0, 1))


def vec3_value(rng):
    return "{ %s %s %s }" % (fnum(rng, -500, 500), fnum(rng, -500, 500), fnum(rng, -50, 50))


def item_value(rng, refs=None):
    """One Item; refs (pp dialect) puts macro references for some fields."""
    tags = " ".join('"%s"' % t for t in rng.sample(TAGS, rng.randint(0, 3)))
    kind = '"%s"' % rng.choice(KINDS)
    pos = vec3_value(rng)
    stats = stats_value(rng)
    price = str(rng.randint(1, 250000))
    if refs:
        kind = "\\K_KIND_" + kind.strip('"').upper()
        if rng.random() < 0.5:
            pos = "\\K_POS_%d" % rng.randrange(refs)
        stats = "\\K_STATS_%d" % rng.randrange(refs)
        r = rng.random()
        if r < 0.3:
            price = "\\K_PRICE_%d" % rng.randrange(refs)
        elif r < 0.4:
            price = "< old %s >" % price  # an angle-bracket pair keeps its second word
    s = sep(rng)
    text = ("{ %d%s%s%s%s%s%s%s%s%s%s%s[ %s ]%s%s }"
            % (rng.randint(1, 10 ** 6), s, string(rng, refs is None), s, kind, s, fnum(rng, 0, 40), s,
               price, s, pos, s, tags, s, stats))
    if rng.random() < 0.15:
        text += comment(rng)
    return text


def monster_value(rng, refs=None):
    loot = " ".join(str(rng.randint(1, 99999)) for _ in range(rng.randint(0, 5)))
    drops = " ".join("{ %d %s }" % (rng.randint(1, 99999), fnum(rng, 0, 1, 3))
                     for _ in range(rng.randint(0, 3)))
    stats = stats_value(rng)
    if refs:
        stats = "\\K_STATS_%d" % rng.randrange(refs)
    s = sep(rng)
    text = ("{ %d%s\"%s %s\"%s%d%s{ %s %s }%s[ %s ]%s[ %s ]%s%s }"
            % (rng.randint(1, 10 ** 6), s, rng.choice(WORDS).capitalize(), rng.choice(MONSTERS), s,
               rng.randint(1, 60), s, fnum(rng, -900, 900), fnum(rng, -900, 900), s, loot, s,
               drops, s, stats))
    if rng.random() < 0.1:
        text += comment(rng)
    return text


def zone_value(rng):
    return ('{ "%s %s" { { %s %s } { %s %s } } "%s" }'
            % (rng.choice(WORDS).capitalize(), rng.choice(["vale", "keep", "marsh", "peak", "wood"]),
               fnum(rng, -1000, 0), fnum(rng, -1000, 0), fnum(rng, 0, 1000), fnum(rng, 0, 1000),
               rng.choice(["clear", "rain", "snow", "fog"])))


class Pool:
    """Pre-made values picked at random, so that gigabytes come out fast."""

    def __init__(self, rng, make, size=4096):
        self.rng = rng
        self.values = [make() for _ in range(size)]

    def lines(self, count, indent="    "):
        return "".join(indent + v + "\n" for v in self.rng.choices(self.values, k=count))


def conv_preamble(rng, seed):
    palette = " ".join("{ %d %d %d 255 }" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))
                       for _ in range(16))
    return ("// world data for the converter benchmark, seed %d\n" % seed + SCHEMA +
            "header {\n  def { version : int  generator : string  seed : long }\n"
            "  data { version : 3  generator : \"bench/gen.py\"  seed : %d }\n}\n" % seed +
            "data {\n  title : \"The %s %s\"\n  version : 7\n  spawn : %s\n  palette : [ %s ]\n}\n"
            % (rng.choice(WORDS).capitalize(), rng.choice(NOUNS), vec3_value(rng), palette))


def conv_blocks(rng, pools, n):
    """Data block n: a record holding one data block, named rNNNNN or, two
    times in three, dNNNNN (a second top-level data block would replace the
    first when the chunk runs)."""
    items, monsters, zones = pools
    body = ("  items : [\n" + items.lines(rng.randint(150, 250)) + "  ]\n"
            "  monsters : [ /* wave %d */\n" % n + monsters.lines(rng.randint(60, 120)) + "  ];\n"
            "  zones : [\n" + zones.lines(rng.randint(2, 8)) + "  ]\n")
    return "record \"%s%05d\" {\n  data {\n%s  }\n}\n" % ("r" if n % 3 == 2 else "d", n, body)


def write_conv(out, size, seed):
    rng = random.Random(seed)
    pools = (Pool(rng, lambda: item_value(rng)), Pool(rng, lambda: monster_value(rng)),
             Pool(rng, lambda: zone_value(rng), 256))
    written = 0
    text = conv_preamble(rng, seed)
    n = 0
    while True:
        out.write(text)
        written += len(text)
        if written >= size:
            break
        text = conv_blocks(rng, pools, n)
        n += 1


# ---- preprocessor input ----

MACRO_FILES = [("a", 0), ("b", 1), ("c", 2), ("d", 3), ("c", 4), ("d", 5)]  # (dir, file number)


def pp_macros(rng, refs):
    """(name, body) of the macros that the data refer to."""
    macros = [("K_KIND_" + k.upper(), '"%s"' % k) for k in KINDS]
    for i in range(refs):
        macros.append(("K_STATS_%d" % i, stats_value(rng)))
        macros.append(("K_POS_%d" % i, vec3_value(rng)))
        macros.append(("K_PRICE_%d" % i, str(rng.randint(1, 250000))))
    return macros


def define(dialect, name, body):
    if dialect == "vesk":
        return "\\define{%s}{%s}\n" % (name, body)
    if dialect == "cpp":
        return "#define %s %s\n" % (name, body)
    return "define(`%s', `%s')dnl\n" % (name, body)


def include(dialect, name):
    if dialect == "vesk":
        return '\\include{"%s.vsk"}\n' % name
    if dialect == "cpp":
        return '#include "%s.h"\n' % name
    return "include(`%s.m4')dnl\n" % name


def pp_schema():
    """The schema as an include file: the def block between \\begin and \\end."""
    body = SCHEMA[len("def {\n"):SCHEMA.rindex("}")]
    return "\\begin{def}\n" + body + "\\end{def}\n"


def to_dialect(dialect, text):
    """The vesk text of a data part in another dialect: macro references lose
    their backslash; everything else passes through both peers unchanged."""
    return text if dialect == "vesk" else re.sub(r"\\(?=K_)", "", text)


def pp_preamble(rng, dialect, seed, refs):
    text = "// world data for the preprocessor benchmark, seed %d\n" % seed
    for _, k in MACRO_FILES:
        text += include(dialect, "macros_%d" % k)
    text += include(dialect, "schema")
    text += define(dialect, "K_VERSION", "7")
    text += to_dialect(dialect,
                       "\\begin{header}\n  \\begin{def} version : int  generator : string \\end{def}\n"
                       "  \\begin{data} version : \\K_VERSION  generator : \"bench/gen.py\" \\end{data}\n"
                       "\\end{header}\n")
    return text


def pp_blocks(rng, pools, n):
    items, monsters = pools
    body = ("  items : [\n" + items.lines(rng.randint(150, 250)) + "  ]\n"
            "  monsters : [ /* wave %d */\n" % n + monsters.lines(rng.randint(60, 120)) + "  ]\n")
    return ("\\begin{record}{\"%s%05d\"}\n  \\begin{data}\n%s  \\end{data}\n\\end{record}\n"
            % ("r" if n % 3 == 2 else "d", n, body))


def pp_include_files(rng, refs):
    """{(dir, name): {dialect: text}} of the include files."""
    macros = pp_macros(rng, refs)
    files = {}
    per = (len(macros) + len(MACRO_FILES) - 1) // len(MACRO_FILES)
    for i, (d, k) in enumerate(MACRO_FILES):
        part = macros[i * per:(i + 1) * per]
        files[(d, "macros_%d" % k)] = {
            dl: ("// shared macros, part %d\n" % k if dl != "m4" else "") +
            "".join(define(dl, name, body) for name, body in part)
            for dl in ("vesk", "cpp", "m4")}
    schema = pp_schema()
    files[("d", "schema")] = {dl: schema for dl in ("vesk", "cpp", "m4")}
    return files


SUFFIX = {"vesk": ".vsk", "cpp": ".h", "m4": ".m4"}
MAIN = {"vesk": "main.vsk", "cpp": "main.c", "m4": "main.m4"}


def write_pp(directory, size, seed, main_to_stdout=False, refs=200):
    rng = random.Random(seed)
    dialects = ["vesk"] if main_to_stdout else ["vesk", "cpp", "m4"]
    for dl in dialects:
        for d in "abcd":
            os.makedirs(os.path.join(directory, dl, "inc", d), exist_ok=True)
    written = 0
    for (d, name), texts in pp_include_files(rng, refs).items():
        for dl in dialects:
            with open(os.path.join(directory, dl, "inc", d, name + SUFFIX[dl]), "w") as f:
                f.write(texts[dl])
        written += len(texts["vesk"])
    outs = {}
    for dl in dialects:
        outs[dl] = sys.stdout if main_to_stdout else open(os.path.join(directory, dl, MAIN[dl]), "w")
    pools = (Pool(rng, lambda: item_value(rng, refs)), Pool(rng, lambda: monster_value(rng, refs)))
    text = pp_preamble(rng, "vesk", seed, refs)
    others = {dl: pp_preamble(rng, dl, seed, refs) for dl in dialects if dl != "vesk"}
    n = 0
    while True:
        outs["vesk"].write(text)
        for dl, t in others.items():
            outs[dl].write(t)
        written += len(text)
        if written >= size:
            break
        text = pp_blocks(rng, pools, n)
        others = {dl: to_dialect(dl, text) for dl in others}
        n += 1
    for dl in dialects:
        if not main_to_stdout:
            outs[dl].close()


# ---- input shapes ----
#
# Each shape stresses one thing that authors write, or that veskpp writes for
# vesk2lua.  Plain shapes (no directives) are read by both programs as they
# are; the others go through veskpp first.  Values come from pools, so that
# any size is written quickly.

def pp_text(tokens):
    """One line as veskpp writes it: the tokens, each followed by a blank."""
    return "".join(t + " " for t in tokens) + "\n"


def var_name(rng, i):
    return "%s_%s_%d" % (rng.choice(WORDS), rng.choice(NOUNS), i)


PRIMITIVES = [("int", 30), ("float", 20), ("string", 18), ("short", 6), ("long", 6), ("ID", 5),
              ("KEY", 5), ("select", 4), ("Vec3", 6)]


def primitive_value(rng, kind):
    if kind == "short":
        return str(rng.randint(-50, 30000))
    if kind in ("int", "long"):
        return str(rng.randint(-50, 100000))
    if kind == "float":
        return fnum(rng, -1000, 1000)
    if kind in ("ID", "KEY"):
        return str(rng.randint(1, 10 ** 6))
    if kind == "select":
        return '"%s"' % rng.choice(KINDS)
    if kind == "Vec3":
        return vec3_value(rng)
    return string(rng, False)


def shape_vars(rng, out, size):
    """A def block of 400 variables, then records whose data blocks give each
    of them a value, one `name : value` line each, as veskpp writes them."""
    kinds = [k for k, _ in PRIMITIVES]
    weights = [w for _, w in PRIMITIVES]
    names = [(var_name(rng, i), rng.choices(kinds, weights)[0]) for i in range(400)]
    text = pp_text(["def", "{"]) + pp_text(["class", "Vec3", ":", "{", "x", ":", "float", "y", ":", "float",
                                            "z", ":", "float", "}"])
    for name, kind in names:
        decl = ["select", "{"] + ['"%s"' % k for k in KINDS] + ["}"] if kind == "select" else [kind]
        text += pp_text([name, ":"] + decl)
    text += pp_text(["}"])
    pool = [[pp_text([n, ":", primitive_value(rng, k)]) for _ in range(8)] for n, k in names]
    written = 0
    while written < size:
        out.write(text)
        written += len(text)
        text = (pp_text(["record", '"v%d"' % written, "{", "data", "{"]) + "".join(rng.choice(values) for values in pool) +
                pp_text(["}", "}"]))


RECORD_SCHEMA = pp_text(["def", "{"]) + "".join(pp_text(line.split()) for line in (
    "class Vec3 : { x : float y : float z : float }",
    "class Stats : { hp : int mp : int str : short dex : short luck : float }",
    "name : string",
    "kind : select { \"weapon\" \"armor\" \"potion\" \"scroll\" \"trinket\" }",
    "level : int",
    "weight : float",
    "price : long",
    "pos : Vec3",
    "stats : Stats",
    "tags [ ] : string",
    "loot [ ] : int",
    "drops [ ] : { item : ID chance : float }",
)) + pp_text(["}"])


def record_body(rng):
    drops = " ".join("{ %d %s }" % (rng.randint(1, 99999), fnum(rng, 0, 1, 3)) for _ in range(rng.randint(0, 3)))
    lines = [
        "name : " + string(rng, False),
        'kind : "%s"' % rng.choice(KINDS),
        "level : %d" % rng.randint(1, 60),
        "weight : " + fnum(rng, 0, 40),
        "price : %d" % rng.randint(1, 250000),
        "pos : " + vec3_value(rng),
        "stats : " + stats_value(rng),
        "tags : [ %s ]" % " ".join('"%s"' % t for t in rng.sample(TAGS, rng.randint(0, 3))),
        "loot : [ %s ]" % " ".join(str(rng.randint(1, 99999)) for _ in range(rng.randint(0, 6))),
        "drops : [ %s ]" % drops,
    ]
    return "".join(pp_text(line.split()) for line in lines if rng.random() < 0.85)


def shape_records(rng, out, size):
    """Many records, each with a data block of a few `name : value` lines
    (struct values, arrays), as veskpp writes `\\begin{record}{"..."}`."""
    pool = [record_body(rng) for _ in range(2048)]
    text, n, written = RECORD_SCHEMA, 0, 0
    while written < size:
        out.write(text)
        written += len(text)
        text = ('record "%s_%05d" {\n' % (rng.choice(MONSTERS), n) + pp_text(["data", "{"]) + rng.choice(pool) +
                pp_text(["}"]) + pp_text(["}"]))
        n += 1


def shape_refs(rng, out, size):
    """A small table of macros, then data lines that are long runs of macro
    references and angle-bracket pairs, as a tile map or a wave table is
    written."""
    macros = ["T_%s" % w.upper() for w in WORDS[:24]] + ["W", "H", "N", "GAP", "BOSS", "SPAWN_RATE"]
    text = "// tile layers: every cell is a macro reference or an old/new pair\n"
    text += "".join("\\define{%s}{%d}\n" % (m, i) for i, m in enumerate(macros))
    text += "\\begin{def}\n" + "".join("  layer%d[] : int\n" % i for i in range(64)) + "\\end{def}\n"

    def cell():
        r = rng.random()
        if r < 0.7:
            return "\\" + rng.choice(macros)
        if r < 0.9:
            return "< %s %d >" % (rng.choice(macros).lower(), rng.randint(0, 99))
        return str(rng.randint(0, 99))

    pool = ["  layer%%d : [ %s ]\n" % " ".join(cell() for _ in range(rng.randint(16, 40))) for _ in range(2048)]
    written = 0
    while written < size:
        out.write(text)
        written += len(text)
        text = ("\\begin{record}{\"m%d\"} \\begin{data}\n" % written + "".join(rng.choice(pool) % i for i in range(64)) +
                "\\end{data} \\end{record}\n")


def long_string(rng):
    """A string of 200 to 2000 characters: sentences, some escapes."""
    words = []
    while sum(len(w) + 1 for w in words) < rng.randint(200, 2000):
        w = rng.choice(WORDS + NOUNS + MONSTERS)
        r = rng.random()
        if r < 0.01:
            w = '\\"%s\\"' % w
        elif r < 0.02:
            w += "\\n"
        elif r < 0.08:
            w += ","
        elif r < 0.12:
            w += "."
        words.append(w)
    return '"%s"' % " ".join(words)


def shape_strings(rng, out, size):
    """Dialogue and descriptions: records of long strings."""
    text = "def {\n" + "".join("  line%d : string\n" % i for i in range(32)) + "  notes[] : string\n}\n"
    pool = [long_string(rng) for _ in range(1024)]
    written = 0
    while written < size:
        out.write(text)
        written += len(text)
        text = ("record \"s%d\" { data {\n" % written + "".join("  line%d : %s\n" % (i, rng.choice(pool)) for i in range(32)) +
                "  notes : [\n" + "".join("    %s\n" % rng.choice(pool) for _ in range(4)) + "  ]\n} }\n")


def block_comment(rng):
    return "  /*\n" + "".join("   * %s; %s.\n" % (rng.choice(COMMENTS), rng.choice(COMMENTS))
                              for _ in range(rng.randint(2, 6))) + "   */\n"


def shape_comments(rng, out, size):
    """Text that is mostly comments: a line comment on nearly every line and
    block comments of several lines between the values."""
    kinds = ["int", "float", "string", "int", "long"]
    names = [(var_name(rng, i), kinds[i % len(kinds)]) for i in range(60)]
    text = "// tuning values: see the design notes before changing any of them\ndef {\n"
    text += "".join("  %s : %s  // %s\n" % (n, k, rng.choice(COMMENTS)) for n, k in names) + "}\n"
    pool = [[("  %s : %s%s\n" % (n, primitive_value(rng, k),
                                 "  // " + rng.choice(COMMENTS) if rng.random() < 0.8 else ""))
             for _ in range(4)] for n, k in names]
    comments = [block_comment(rng) for _ in range(256)]
    written = 0
    while written < size:
        out.write(text)
        written += len(text)
        text = "/* wave %d */\nrecord \"w%d\" { data {\n" % (written, written)
        for values in pool:
            if rng.random() < 0.3:
                text += rng.choice(comments)
            text += rng.choice(values)
        text += "} }\n"


CHAIN_SCHEMA = """\
// the schema of every record
\\begin{def}
  class Vec3 : { x : float  y : float  z : float }
  class Stats : { hp : int  mp : int  str : short  dex : short  luck : float }
  name : string
  kind : select { "melee" "ranged" "caster" "boss" }
  level : int
  speed : float
  xp : long
  pos : Vec3
  stats : Stats
  loot[] : int
  drops[] : { item : ID  chance : float }
  tags[] : string
\\end{def}
"""


def chain_macros(rng):
    """(name, body) of the shared macros."""
    macros = [("HP_%d" % i, str(rng.randint(10, 900))) for i in range(20)]
    macros += [("SPEED_%s" % w.upper(), fnum(rng, 0, 10)) for w in ("slow", "normal", "fast", "blink")]
    macros += [("STATS_%d" % i, stats_value(rng)) for i in range(30)]
    macros += [("KIND_%s" % k.upper(), '"%s"' % k) for k in ("melee", "ranged", "caster", "boss")]
    macros += [("ITEM_%s" % n.upper(), str(rng.randint(1, 99999))) for n in NOUNS]
    return macros


def chain_record(rng, macros):
    by = {}
    for name, _ in macros:
        by.setdefault(name.split("_")[0], []).append(name)
    ref = lambda group: "\\" + rng.choice(by[group])
    loot = " ".join(ref("ITEM") if rng.random() < 0.6 else str(rng.randint(1, 99999))
                    for _ in range(rng.randint(0, 6)))
    drops = " ".join("{ %s %s }" % (ref("ITEM"), fnum(rng, 0, 1, 3)) for _ in range(rng.randint(0, 3)))
    stats = ref("STATS") if rng.random() < 0.7 else stats_value(rng)
    lines = [
        '    name : "%s %s"' % (rng.choice(WORDS).capitalize(), rng.choice(MONSTERS)),
        "    kind : " + ref("KIND"),
        "    level : %s" % ("< %d %d >" % (rng.randint(1, 60), rng.randint(1, 60)) if rng.random() < 0.2
                            else str(rng.randint(1, 60))),
        "    speed : " + ref("SPEED"),
        "    xp : %d" % rng.randint(1, 10 ** 6),
        "    pos : " + vec3_value(rng),
        "    stats : " + stats,
        "    loot : [ %s ]" % loot,
        "    drops : [ %s ]" % drops,
        "    tags : [ %s ]" % " ".join('"%s"' % t for t in rng.sample(TAGS, rng.randint(0, 3))),
    ]
    text = ""
    for line in lines:
        if rng.random() < 0.9:
            text += line + (("  // " + rng.choice(COMMENTS)) if rng.random() < 0.1 else "") + "\n"
    return text


def shape_chain(rng, out, size, directory):
    """A whole source: the schema and the macros included from inc/, records
    written with \\begin{record} and \\begin{data}, macro references,
    angle-bracket pairs and comments."""
    os.makedirs(os.path.join(directory, "inc"), exist_ok=True)
    macros = chain_macros(rng)
    with open(os.path.join(directory, "inc", "schema.vsk"), "w") as f:
        f.write(CHAIN_SCHEMA)
    with open(os.path.join(directory, "inc", "macros.vsk"), "w") as f:
        f.write("// shared values\n" + "".join("\\define{%s}{%s}\n" % m for m in macros))
    pool = [chain_record(rng, macros) for _ in range(2048)]
    text = '// monsters of the world\n\\include{"schema.vsk"}\n\\include{"macros.vsk"}\n\n'
    n, written = 0, 0
    while written < size:
        out.write(text)
        written += len(text)
        text = ('\\begin{record}{"%s_%05d"}\n  \\begin{data}\n%s  \\end{data}\n\\end{record}\n'
                % (rng.choice(MONSTERS), n, rng.choice(pool)))
        n += 1


# name: (writer, plain, the extra words of veskpp)
SHAPES = {
    "vars": (shape_vars, True, []),
    "records": (shape_records, True, []),
    "refs": (shape_refs, False, []),
    "strings": (shape_strings, True, []),
    "comments": (shape_comments, True, []),
    "chain": (shape_chain, False, ["-Iinc"]),
}


def shape(kind, size, seed, directory):
    if kind not in SHAPES:
        sys.exit("unknown shape: %s (one of %s)" % (kind, ", ".join(SHAPES)))
    rng = random.Random(seed)
    os.makedirs(directory, exist_ok=True)
    write, _, args = SHAPES[kind]
    with open(os.path.join(directory, "main.vsk"), "w") as f:
        if kind == "chain":
            write(rng, f, size, directory)
        else:
            write(rng, f, size)
    with open(os.path.join(directory, "args"), "w") as f:
        f.write("".join(a + "\n" for a in args))


def shape_stream(kind, size, seed):
    """A plain shape (one without includes) written to standard output as it
    is generated: any size in constant memory, for the memory check."""
    if kind not in SHAPES or not SHAPES[kind][1]:
        sys.exit("shape -o -: one of %s" % ", ".join(k for k, v in SHAPES.items() if v[1]))
    SHAPES[kind][0](random.Random(seed), sys.stdout, size)


def small_files(count, seed, directory):
    """count sources of 1 to 5 KB, each whole: the schema, a few macros and
    records, as a build has many of (fNNNN.vsk)."""
    rng = random.Random(seed)
    os.makedirs(directory, exist_ok=True)
    macros = chain_macros(rng)
    pool = [chain_record(rng, macros) for _ in range(512)]
    for i in range(count):
        target = rng.randint(1000, 5000)
        used = set()
        records = []
        while True:
            records.append('\\begin{record}{"%s_%05d"}\n  \\begin{data}\n%s  \\end{data}\n\\end{record}\n'
                           % (rng.choice(MONSTERS), len(records), rng.choice(pool)))
            for m in re.findall(r"\\([A-Z][A-Z0-9_]*)", records[-1]):
                used.add(m)
            text = (CHAIN_SCHEMA + "".join("\\define{%s}{%s}\n" % (n, b) for n, b in macros if n in used) +
                    "".join(records))
            if len(text) >= target:
                break
        while len(text) > 5000 and len(records) > 1:  # the last record overshot
            records.pop()
            text = (CHAIN_SCHEMA + "".join("\\define{%s}{%s}\n" % (n, b) for n, b in macros if n in used) +
                    "".join(records))
        with open(os.path.join(directory, "f%04d.vsk" % i), "w") as f:
            f.write(text)


# ---- scaling series ----

def scale(kind, n, directory, seed):
    rng = random.Random(seed)
    os.makedirs(directory, exist_ok=True)
    args = []
    path = os.path.join(directory, "input.vsk")
    with open(path, "w") as f:
        if kind == "vars":
            # n variables in one def block, each used once in data, in shuffled order
            f.write("def {\n  class P : { x : int  y : int }\n")
            f.write("".join("  v%d : %s\n" % (i, "P" if i % 4 == 3 else "int") for i in range(n)))
            f.write("}\ndata {\n")
            order = list(range(n))
            rng.shuffle(order)
            f.write("".join("  v%d : %s\n" % (i, "{ 1 2 }" if i % 4 == 3 else str(i)) for i in order))
            f.write("}\n")
        elif kind == "fields":
            # one class of n fields, two variables of it, and one value with all n fields each
            f.write("def {\n  class Wide : {\n")
            f.write("".join("    f%d : int\n" % i for i in range(n)))
            f.write("  }\n  a : Wide\n  rows[] : Wide\n}\ndata {\n  a : {\n")
            f.write("".join("    %d\n" % i for i in range(n)))
            f.write("  }\n  rows : [ {\n")
            f.write("".join("    %d\n" % (n - i) for i in range(n)))
            f.write("  } ]\n}\n")
        elif kind == "macros":
            # n macros defined, each referenced once, in shuffled order
            f.write("".join("\\define{M%d}{%d}\n" % (i, i) for i in range(n)))
            order = list(range(n))
            rng.shuffle(order)
            f.write("\\begin{data}\n")
            f.write("".join("  v : \\M%d\n" % i for i in order))
            f.write("\\end{data}\n")
        elif kind == "idirs":
            # n search directories; the included file lives in the last one,
            # so the search tries all n.  Only that one directory exists.
            names = ["d%x" % i for i in range(n)]
            os.makedirs(os.path.join(directory, names[-1]), exist_ok=True)
            with open(os.path.join(directory, names[-1], "leaf.vsk"), "w") as g:
                g.write("\\define{LEAF}{1}\n")
            f.write('\\include{"leaf.vsk"}\n\\begin{data} v : \\LEAF \\end{data}\n')
            args = ["-I" + name for name in names]
        elif kind == "includes":
            # n includes of files from a pool of up to 1000, spread over 8 directories
            pool = min(n, 1000)
            dirs = ["i%d" % k for k in range(8)]
            for d in dirs:
                os.makedirs(os.path.join(directory, d), exist_ok=True)
            for k in range(pool):
                with open(os.path.join(directory, dirs[k % 8], "f%d.vsk" % k), "w") as g:
                    g.write("v : %d\n" % k)
            f.write("\\begin{data}\n")
            f.write("".join('\\include{"f%d.vsk"}\n' % (i % pool) for i in range(n)))
            f.write("\\end{data}\n")
            args = ["-I" + d for d in dirs]
        else:
            sys.exit("unknown scaling series: %s" % kind)
    with open(os.path.join(directory, "args"), "w") as f:
        f.write("".join(a + "\n" for a in args))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="what", required=True)
    c = sub.add_parser("conv")
    c.add_argument("--size", type=float, default=50)
    c.add_argument("--seed", type=int, default=1)
    c.add_argument("-o", default="-")
    q = sub.add_parser("pp")
    q.add_argument("--size", type=float, default=50)
    q.add_argument("--seed", type=int, default=1)
    q.add_argument("--dir", required=True)
    q.add_argument("--main", default=None, help="- for the main file on standard output")
    h = sub.add_parser("shape")
    h.add_argument("kind")
    h.add_argument("--size", type=float, default=50)
    h.add_argument("--seed", type=int, default=1)
    h.add_argument("--dir", default=None)
    h.add_argument("-o", default=None, help="- for a plain shape on standard output, generated on the fly")
    m = sub.add_parser("small")
    m.add_argument("n", type=int)
    m.add_argument("--seed", type=int, default=1)
    m.add_argument("--dir", required=True)
    s = sub.add_parser("scale")
    s.add_argument("kind")
    s.add_argument("n", type=int)
    s.add_argument("--dir", required=True)
    s.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    try:
        if a.what == "conv":
            size = int(a.size * MB)
            if a.o == "-":
                write_conv(sys.stdout, size, a.seed)
            else:
                with open(a.o, "w") as f:
                    write_conv(f, size, a.seed)
        elif a.what == "pp":
            write_pp(a.dir, int(a.size * MB), a.seed, a.main == "-")
        elif a.what == "small":
            small_files(a.n, a.seed, a.dir)
        elif a.what == "shape":
            if a.o == "-":
                shape_stream(a.kind, int(a.size * MB), a.seed)
            elif a.dir:
                shape(a.kind, int(a.size * MB), a.seed, a.dir)
            else:
                sys.exit("shape: give --dir DIR or -o -")
        else:
            scale(a.kind, a.n, a.dir, a.seed)
        sys.stdout.flush()
    except BrokenPipeError:
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)


if __name__ == "__main__":
    main()
