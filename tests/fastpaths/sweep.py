#!/usr/bin/env python3
"""Sweeps inputs aimed at vesk2lua's record frames and at veskpp's macro
cache and indexed copy loop through several builds, and fails on any
difference in standard output, standard error or exit status.

  sweep.py [--quick] [--jobs N] [--seed S] [--only frames|macros] PLAIN_BIN FAST_BIN [MORE_BIN...]

PLAIN_BIN is the build with -DVESK_FAST_PATHS=OFF, whose run through a
pipe at VESK_SIMD=none is the reference; every other build (the fast one,
a sanitizer build) runs each input at every SIMD level through a pipe,
and an input of a read block or more also from a file, as the operand and
as standard input.  --quick takes a small deterministic part of the
sweep (a few seconds).

vesk2lua: records framed as veskpp writes them and nearly so (names with
escapes, of 13 to 18 characters, the word glued or spaced, comments and
line markers inside the frame, several data blocks, a frame cut at each
of its bytes), each beginning at each of the last bytes before the end of
a 64-byte piece, of the first and second read block, and after enough
records that the writer's block and the Lua functions fill.

veskpp: macros whose names share a slot of the lookup cache, defined
again, of definitions of 31 to 33 bytes, referred to glued to strings with
escapes and quotes, to pairs and to directives, swept over the last bytes
before 4 KiB, 64 KiB and 128 KiB.
"""

import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile

READ_BLOCK = 64 * 1024
LEVELS = ("avx2", "sse2", "none")


def run(binary, args, data, work, mode, level):
    env = dict(os.environ, VESK_SIMD=level)
    binary = [binary] + list(args)
    if mode == "pipe":
        p = subprocess.run(binary, input=data, capture_output=True, env=env, cwd=work, timeout=120)
    else:
        path = os.path.join(work, "in-%d.vsk" % os.getpid())
        with open(path, "wb") as f:
            f.write(data)
        if mode == "operand":
            p = subprocess.run(binary + [path], stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=work,
                               timeout=120)
        else:
            with open(path, "rb") as f:
                p = subprocess.run(binary, stdin=f, capture_output=True, env=env, cwd=work, timeout=120)
        os.unlink(path)
        p.stdout = p.stdout.replace(path.encode(), b"<stdin>")
        p.stderr = p.stderr.replace(path.encode(), b"<stdin>")
    return p.returncode, p.stdout, p.stderr


def check(builds, program, label, data, work, args=()):
    """The differences of every build's runs from the plain build's."""
    plain, others = builds[0], builds[1:]
    d = tempfile.mkdtemp(dir=work)
    want = run(os.path.join(plain, program), args, data, d, "pipe", "none")
    bad = []
    modes = ("pipe", "operand", "stdin") if len(data) >= READ_BLOCK else ("pipe",)
    for b in others:
        for level in LEVELS:
            for mode in modes:
                got = run(os.path.join(b, program), args, data, d, mode, level)
                for what, x, y in zip(("status", "stdout", "stderr"), want, got):
                    if x != y:
                        bad.append("%s %s [%s, %s, %s]: %s differs" % (program, label, os.path.basename(
                            os.path.dirname(b)), level, mode, what))
                        break
    os.rmdir(d)
    if bad:
        name = os.path.join(work, "failed-%s-%d.vsk" % (program, abs(hash(label)) % 100000))
        with open(name, "wb") as f:
            f.write(data)
        bad = [m + " (input kept as %s)" % os.path.basename(name) for m in bad]
    return bad


# ---- vesk2lua: record frames ----

SCHEMA = b"def { x : int s : string v : { a : int b : string } l[] : int }\n"
NAMES = [b'"r"', b'"a\\"b"', b'"a\\\\b"', b'"a\\nb"', b'"t\tb"', b'"\xc3\xa9t\xc3\xa9"', b'""', b"'q'", b'"a\rb"',
         b"plain"] + [b'"' + b"n" * k + b'"' for k in range(12, 19)] + [b'"' + b"e" * 13 + b'\\"' + b'"',
                                                                      b'"' + b"w" * 40 + b'"']
BODIES = [b"x : 1", b'v : { 1 "s" }', b"l : [ 1 2 3 ]", b"x :", b"zz : 1", b'v : { 1 2', b"x : 1 s : \"q\"", b""]
# The frame as veskpp writes it, and nearly so: {N} the name, {B} the body.
FRAMES = [
    b"record {N} {\ndata {\n{B}\n}\n}\n",
    b"record {N} {\ndata {\n{B} \n} \n} \n",
    b"record {N}{data{{B}}}",
    b"record  {N}  {  data  {  {B}  }  }\n",
    b"record\t{N}\t{\tdata\t{\n{B}\n}\n}\n",
    b"record\r\n{N} {\r\ndata {\r\n{B}\r\n}\r\n}\r\n",
    b"record /* c */ {N} {\ndata {\n{B}\n}\n}\n",
    b"record {N} /* c\n */ {\ndata // c\n{\n{B}\n}\n}\n",
    b"record {N} {\n# 7 \"other.vsk\"\ndata {\n{B}\n}\n}\n",
    b"# 3 \"m.vsk\"\nrecord {N} {\ndata {\n{B}\n}\n}\n",
    b"record {N} {\ndata {\n{B}\n}\ndata {\nx : 2\n}\n}\n",
    b"record {N} {\ndata {\n{B}\n}\n",
    b"record {N} {\ndata {\n{B}\n} ;\n}\n",
    b"record {N} {\ndata {\n{B}\n}\n} record {N} {\ndata {\n{B}\n}\n}\n",
    b"recordx {N} {\ndata {\n{B}\n}\n}\n",
    b"record {N} {\ndatax {\n{B}\n}\n}\n",
    b"record {N} {\ndata : 1 }\n",
    b"record {N} {\n}\n",
    b"record {N} data {\n{B}\n}\n}\n",
    b"record {N} {\ndata {\n{B}\n}\n}\nrecord",
    b"record\n\n{N}\n\n{\n\ndata\n\n{\n\n{B}\n\n}\n\n}\n",
    b"{ record {N} {\ndata {\n{B}\n}\n}\n",
]


def frame(f, name, body):
    return f.replace(b"{N}", name).replace(b"{B}", body)


def filler_records(n, rng, width=None):
    out = bytearray()
    for i in range(n):
        w = width if width is not None else rng.randrange(1, 15)
        out += b'record "%s" {\ndata {\nx : %d\n}\n}\n' % (b"f%d" % i + b"_" * max(0, w - len(b"f%d" % i)), i)
    return bytes(out)


def at(head, text, before_end, filler=b"// pad\n"):
    """head, then filler and blanks so that text begins before_end bytes
    before the end of head+filler, which ends at a multiple wanted."""
    pad_len = before_end - len(head)
    if pad_len < 0:
        return None
    pad = filler * (pad_len // len(filler))
    return head + pad + b" " * (pad_len - len(pad)) + text


def frame_cases(rng, quick):
    cases = []
    names = NAMES if not quick else NAMES[:4] + NAMES[12:15]
    frames = FRAMES if not quick else FRAMES[:3] + FRAMES[6:12]
    # Every frame with every name and body, alone and after other records.
    for f in frames:
        for name in names:
            for body in (BODIES if not quick else BODIES[:4]):
                t = frame(f, name, body)
                cases.append(("frame %r name %r body %r" % (f[:24], name, body), SCHEMA + t))
                cases.append(("frame %r name %r body %r after records" % (f[:24], name, body),
                              SCHEMA + filler_records(3, rng) + t + filler_records(2, rng)))
    # A frame cut at each of its bytes.
    for f in (FRAMES[0], FRAMES[2], FRAMES[10]):
        t = frame(f, b'"cut"', b'v : { 1 "s" } x : 1')
        for k in range(len(t) + 1):
            cases.append(("frame %r cut at %d" % (f[:24], k), SCHEMA + t[:k]))
    # A frame at each of the last bytes before a 64-byte piece's end and a
    # read block's end.
    for f in (FRAMES[0], FRAMES[2], FRAMES[7], FRAMES[11]):
        for name in (b'"n"', b'"' + b"n" * 14 + b'"', b'"' + b"n" * 15 + b'"', b'"a\\"b"'):
            t = frame(f, name, b'x : 1 v : { 2 "b" }')
            for end in (256, READ_BLOCK, 2 * READ_BLOCK) if not quick else (256, READ_BLOCK):
                for back in (range(0, 70) if not quick else range(0, 70, 3)):
                    for filler in ((b"// pad\n", b'record "p" {\ndata {\nx : 1\n}\n}\n') if end > 256
                                   else (b"// pad\n",)):
                        data = at(SCHEMA, t + frame(FRAMES[0], b'"after"', b"x : 2"), end - back, filler)
                        if data is not None:
                            cases.append(("frame %r name %r %d before %d, filler %r" % (f[:24], name, back, end,
                                                                                        filler[:8]), data))
    # Records enough to fill the writer's block many times and split the
    # Lua functions, their names' lengths varied so that each frame meets
    # the block's end at another place.
    for seed in (range(3) if not quick else range(1)):
        r = random.Random(seed)
        out = bytearray(SCHEMA)
        for i in range(30000 if not quick else 6000):
            name = b'"%s"' % (b"k%d" % i + b"z" * r.randrange(0, 14))
            f = FRAMES[0] if r.random() < 0.9 else r.choice(FRAMES[:13])
            out += frame(f, name, r.choice(BODIES[:3] + BODIES[6:]))
        cases.append(("many records seed %d" % seed, bytes(out)))
    # Flat struct values whose keys are long, Lua words or given twice, in
    # records enough that they meet the writer's block's end at every place.
    keys = [b"a", b"end", b"k" * 15, b"m" * 16, b"n" * 17, b"o" * 31, b"p" * 32, b"q" * 33, b"and", b"a"]
    for count in ((1, 2, 5, 9, 10) if not quick else (2, 9)):
        fields = keys[:count]
        schema = (b"def { class C : { " + b" ".join(b"%s : int" % k for k in fields) + b" }\n c : C cs[] : C x : int }\n")
        r = random.Random(count)
        out = bytearray(schema)
        for i in range(4000 if not quick else 1500):
            odd = r.random() < 0.002
            vals = b" ".join(r.choice((b"1", b"-2", b"123456789", b"7", b"2147483647") + ((b"0.5", b'"s"', b"1e3")
                                                                                          if odd else ()))
                             for _ in fields)
            body = r.choice((b"c : { %s }" % vals, b"cs : [ { %s } { %s } ]" % (vals, vals), b"x : 1 c : { %s }" % vals))
            out += frame(FRAMES[0], b'"s%d%s"' % (i, b"_" * r.randrange(0, 9)), body)
        cases.append(("struct values of %d fields" % count, bytes(out)))
    # Names given again, near and far.
    r = random.Random(5)
    out = bytearray(SCHEMA)
    for i in range(40000 if not quick else 5000):
        out += frame(FRAMES[0], b'"k%d"' % r.randrange(0, 9000 if not quick else 2000), b"x : %d" % i)
    cases.append(("records whose names come again", bytes(out)))
    # With the options, and the text that veskpp writes for its record
    # directives, with and without its line markers.
    some = cases[::7] if not quick else cases[::23]
    for opts in (("--module",), ("--strict",), ("--module", "--strict")):
        cases += [(label + " " + " ".join(opts), data, opts) for label, data in some]
    return cases


def pp_text(plain, source, args=()):
    d = tempfile.mkdtemp()
    path = os.path.join(d, "m.vsk")
    with open(path, "wb") as f:
        f.write(source)
    p = subprocess.run([os.path.join(plain, "veskpp")] + list(args) + ["m.vsk"], capture_output=True, cwd=d)
    os.unlink(path)
    os.rmdir(d)
    return p.stdout


def preprocessed_cases(plain, rng, quick):
    cases = []
    heads = (b"\\begin{def} x : int s : string v : { a : int b : string } \\end{def}\n",)
    for n in range(200 if not quick else 30):
        src = bytearray(heads[0].replace(b"\\\\", b"\\").replace(b"\\n", b"\n"))
        for i in range(rng.randrange(1, 60)):
            name = rng.choice(NAMES[:8] + [b'"' + b"m" * rng.randrange(0, 17) + b'"'])
            gap = rng.choice((b"", b" ", b"\n", b"  // c\n", b" /* c */ ", b"\n\n"))
            blocks = b"".join(b"\\begin{data}%s%s%s\\end{data}" % (gap, rng.choice(BODIES), gap)
                              for _ in range(rng.choice((0, 1, 1, 1, 2))))
            src += b"\\begin{record}{%s}%s%s%s\\end{record}%s" % (name, gap, blocks, gap, rng.choice((b"\n", b" ", b"")))
        for opts in ((), ("--line-markers",)):
            text = pp_text(plain, bytes(src), opts)
            cases.append(("preprocessed %d %r" % (n, opts), text))
            if text:
                k = rng.randrange(len(text))
                cases.append(("preprocessed %d %r cut at %d" % (n, opts, k), text[:k]))
    return cases


# ---- veskpp: the macro cache and the copy loop ----

F1 = 0x9e3779b97f4a7c15
F2 = 0xc2b2ae3d27d4eb4f
M64 = (1 << 64) - 1


def cache_slot(name):
    b = name.ljust(16, b"\0")
    low, high = int.from_bytes(b[:8], "little"), int.from_bytes(b[8:16], "little")
    return ((low * F1 & M64) ^ (high * F2 & M64)) >> 54


def names_sharing_slots(rng, groups, per_group):
    """groups of per_group macro names of 1 to 17 characters, each group's
    names in one slot of the cache."""
    by_slot = {}
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789"
    while True:
        n = rng.randrange(1, 18)
        name = bytes([rng.choice(alphabet[:53])]) + bytes(rng.choice(alphabet) for _ in range(n - 1))
        s = cache_slot(name) if len(name) <= 16 else -1
        if s < 0:
            continue
        by_slot.setdefault(s, set()).add(name)
        full = [sorted(v) for v in by_slot.values() if len(v) >= per_group]
        if len(full) >= groups:
            return [g[:per_group] for g in full[:groups]]


GLUE = (b" ", b"", b"\n", b"\t", b'"a\\"b"', b'"\\\\"', b"'q\\''", b'""', b"<a b>", b"< x y >", b"[", b"]", b"{",
        b"}", b"/* c */", b"// c\n", b'"\\"', b"\\", b"\"")
DIRECTIVES = (b"\\begin{data}\n", b"\\end{data}\n", b"\\begin{record}{\"r\"}\n", b"\\end{record}\n",
              b"\\define{ZZ}{zz}\n")


def macro_program(rng, names, sizes, length, redefine):
    defs = bytearray()
    definitions = {}
    for n in names:
        size = rng.choice(sizes)
        d = bytes(rng.choice(b"abcxyz \"'<>") for _ in range(size))
        d = d.replace(b'"', b"q").replace(b"'", b"p").replace(b"<", b"l").replace(b">", b"g")
        if rng.random() < 0.2:
            d = (b'"s\\"t"' + d)[:size]
            if d.count(b'"') % 2:
                d = d.replace(b'"', b"q")
        definitions[n] = d
        defs += b"\\define{%s}{%s}\n" % (n, d)
    body = bytearray()
    while len(body) < length:
        body += rng.choice(GLUE) + b"\\" + rng.choice(names) + rng.choice(GLUE[:4] + GLUE[4:10])
        if rng.random() < 0.02:
            body += rng.choice(DIRECTIVES)
        if redefine and rng.random() < 0.01:
            n = rng.choice(names)
            body += b"\\define{%s}{%s}\n" % (n, bytes(rng.choice(b"mn") for _ in range(rng.choice(sizes))))
    return bytes(defs), bytes(body)


def macro_cases(rng, quick):
    cases = []
    groups = names_sharing_slots(rng, 6, 5)
    flat = [n for g in groups for n in g]
    for sizes in ((31, 32, 33), (1, 16, 17), (0, 31, 32, 33, 64)):
        for redefine in (False, True):
            defs, body = macro_program(rng, flat, sizes, 3 * READ_BLOCK if not quick else READ_BLOCK + 4096,
                                       redefine)
            cases.append(("macros sharing slots, sizes %r, redefined %r" % (sizes, redefine), defs + body))
    # One group's names in turn, more than 64 conflicts, so that the
    # factor changes, then all again.
    for g in groups[:2]:
        defs = b"".join(b"\\define{%s}{%s}\n" % (n, b"d" * (31 + i % 3)) for i, n in enumerate(g))
        body = b" ".join(b"\\" + g[i % len(g)] for i in range(5000)) + b"\n"
        cases.append(("names of one slot in turn %r" % g[0], defs + body + body))
    # A short stretch of glued references, directives and strings at each
    # of the last bytes before 4 KiB, 64 KiB and 128 KiB.
    defs = b"".join(b"\\define{%s}{%s}\n" % (n, b"v" * (31 + i % 3)) for i, n in enumerate(flat[:8]))
    stretches = [
        b'\\%s"a\\"b"\\%s' % (flat[0], flat[1]),
        b'"\\\\"\\%s\'x\\\'\'\\%s' % (flat[2], flat[3]),
        b"<a b>\\%s< x y >\\%s" % (flat[4], flat[5]),
        b"\\%s\\begin{data}\\%s\\end{data}\\%s" % (flat[0], flat[6], flat[7]),
        b'\\%s"\\%s"\\%s' % (flat[1], flat[2], flat[3]),
        b"\\%s\\define{%s}{%s}\\%s" % (flat[0], flat[0], b"r" * 33, flat[0]),
    ]
    filler = b"w x \\%s <a b>\n" % flat[0]
    for end in ((4096, READ_BLOCK, 2 * READ_BLOCK) if not quick else (4096, READ_BLOCK)):
        for back in (range(0, 70) if not quick else range(0, 70, 3)):
            for s in (stretches if not quick else stretches[:4]):
                data = at(defs, s, end - back, filler)
                cases.append(("stretch %r %d before %d" % (s[:16], back, end), data + b"\nw y z\n" * 20))
    # With the options: line markers, macros from the command line (one of
    # them defined again by the text).
    some = cases[::5] if not quick else cases[::17]
    for opts in (("--line-markers",), ("-D", flat[0].decode() + "=cmd", "-D", "EMPTY"), ("--strict",)):
        cases += [(label + " " + " ".join(opts), data, opts) for label, data in some]
    return cases


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--only", choices=("frames", "macros"))
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    if len(a.builds) < 2:
        sys.exit("sweep.py: a plain build and at least one other")
    builds = [os.path.abspath(b) for b in a.builds]
    rng = random.Random(a.seed)
    cases = []
    if a.only != "macros":
        cases += [("vesk2lua",) + c for c in frame_cases(rng, a.quick)]
        cases += [("vesk2lua",) + c for c in preprocessed_cases(builds[0], rng, a.quick)]
    if a.only != "frames":
        cases += [("veskpp",) + c for c in macro_cases(rng, a.quick)]
    work = tempfile.mkdtemp(prefix="vesk-sweep.")
    failures = []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for bad in pool.map(lambda c: check(builds, c[0], c[1], c[2], work, c[3] if len(c) > 3 else ()), cases):
            failures += bad
    runs = sum((len(builds) - 1) * len(LEVELS) * (3 if len(c[2]) >= READ_BLOCK else 1) + 1 for c in cases)
    if failures:
        for f in failures[:30]:
            print("FAIL:", f, file=sys.stderr)
        print("%d differences in %d runs of %d inputs; inputs kept in %s" % (len(failures), runs, len(cases), work),
              file=sys.stderr)
        sys.exit(1)
    os.rmdir(work)
    print("ok: %d inputs, %d runs, the same output, standard error and status in every build" % (len(cases), runs))


if __name__ == "__main__":
    main()
