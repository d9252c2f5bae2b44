#!/usr/bin/env python3
"""Runs two builds of both programs on the same inputs and fails on any
difference in standard output, standard error or exit status.

  compare.py FAST_BIN PLAIN_BIN

FAST_BIN holds vesk2lua and veskpp built with the fast paths, PLAIN_BIN
the same built with -DVESK_FAST_PATHS=OFF.  The inputs: every golden input,
then the benchmark generator's inputs of both kinds and its input shapes
(larger than a read block, so that the fast paths meet the block's end)
with seeded damage: cuts, bytes replaced by the characters that the
grammar cares about, and blanks between tokens taken out or replaced by
tokens (tokens glued to their neighbours, pairs of the wrong length).
Last, values, record names and directives put at each place just before
the end of the first read block.  VESK_COMPARE_SEED (a number) picks
another series of damage than the usual one.  An input of a read block or more runs
a second and a third time from a file, named as the operand and given as
standard input: the fast build reads a stream and a regular file in
different ways (a row of blocks that takes what has arrived, or whole
blocks).
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GEN = os.path.join(ROOT, "bench", "gen.py")
GOLDEN = os.path.join(ROOT, "tests", "golden")

# Characters whose place changes what a token is or where a run ends.
DAMAGE = b'{}[]:;,/*"\'\\\n\r \t<>=-+.e0123456789x_'

READ_BLOCK = 64 * 1024  # the reader's block (reader.h)


def run(binary, args, data, cwd):
    p = subprocess.run([binary] + args, input=data, capture_output=True, cwd=cwd, timeout=600)
    return p.returncode, p.stdout, p.stderr


def run_file(binary, args, path, cwd, as_stdin):
    """run, with the input in the file path: the operand, or standard input."""
    if as_stdin:
        with open(path, "rb") as f:
            p = subprocess.run([binary] + args, stdin=f, capture_output=True, cwd=cwd, timeout=600)
    else:
        p = subprocess.run([binary] + args + [path], stdin=subprocess.DEVNULL, capture_output=True, cwd=cwd,
                           timeout=600)
    return p.returncode, p.stdout, p.stderr


def run_in_pieces(binary, data, piece):
    """run, with the input written into the pipe piece bytes at a time."""
    p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    got = {}
    readers = [threading.Thread(target=lambda f=f: got.__setitem__(f, f.read())) for f in (p.stdout, p.stderr)]
    for t in readers:
        t.start()
    try:
        for i in range(0, len(data), piece):
            p.stdin.write(data[i:i + piece])
            p.stdin.flush()
        p.stdin.close()
    except BrokenPipeError:
        pass
    for t in readers:
        t.join()
    return p.wait(timeout=600), got[p.stdout], got[p.stderr]


def damaged(data, rng, count):
    """data with count bytes replaced, and maybe cut short."""
    b = bytearray(data)
    for _ in range(count):
        b[rng.randrange(len(b))] = DAMAGE[rng.randrange(len(DAMAGE))]
    if rng.random() < 0.5:
        del b[rng.randrange(len(b)):]
    return bytes(b)


# What a blank between two tokens may become.
GLUE = (b"", b"", b"", b">", b"<", b"< x", b"x", b"0", b"-1", b"\\", b"{", b"}", b"]", b'"', b"/*", b"//", b",", b"\n")


def token_damaged(data, rng, count):
    """data with up to count of its blanks taken out or replaced by a token."""
    b = bytearray(data)
    blanks = [i for i in (rng.randrange(len(b)) for _ in range(count * 8)) if b[i] == ord(" ")][:count]
    for i in sorted(blanks, reverse=True):
        b[i:i + 1] = rng.choice(GLUE) + (b" " if rng.random() < 0.5 else b"")
    return bytes(b)


def at_block_end(head, filler, text, offset, tail=b""):
    """head, then filler lines and blanks, so that text begins offset bytes
    before the end of the first read block, then tail."""
    before = READ_BLOCK - offset - len(head)
    pad = filler * (before // len(filler))
    return head + pad + b" " * (before - len(pad)) + text + tail


def at_every_block_end(head, filler, text, offset, blocks, tail=b""):
    """head, then filler lines and blanks and text, so that a text begins
    offset bytes before each of the first blocks read block ends, then
    tail."""
    out = bytearray(head)
    for k in range(1, blocks + 1):
        before = k * READ_BLOCK - offset - len(out)
        pad = filler * (before // len(filler))
        out += pad + b" " * (before - len(pad)) + text + b"\n"
    return bytes(out + tail)


class Comparison:
    def __init__(self, fast, plain, work):
        self.fast, self.plain, self.work = fast, plain, work
        self.cases = 0
        self.failures = []

    def check(self, program, label, data, args=(), cwd=None):
        self.cases += 1
        a = run(os.path.join(self.fast, program), list(args), data, cwd)
        b = run(os.path.join(self.plain, program), list(args), data, cwd)
        self.compare(program, label, a, b)
        if len(data) >= READ_BLOCK:
            self.check_file(program, label, data, args, cwd)

    def check_file(self, program, label, data, args, cwd):
        path = os.path.join(cwd or self.work, "compared-input.vsk")
        with open(path, "wb") as f:
            f.write(data)
        for as_stdin in (False, True):
            self.cases += 1
            a = run_file(os.path.join(self.fast, program), list(args), path, cwd, as_stdin)
            b = run_file(os.path.join(self.plain, program), list(args), path, cwd, as_stdin)
            self.compare(program, label + (" (a file as standard input)" if as_stdin else " (a file)"), a, b)
        os.unlink(path)

    def check_in_pieces(self, program, label, data, piece):
        self.cases += 1
        a = run_in_pieces(os.path.join(self.fast, program), data, piece)
        b = run_in_pieces(os.path.join(self.plain, program), data, piece)
        self.compare(program, label, a, b)

    def compare(self, program, label, a, b):
        for what, x, y in (("status", a[0], b[0]), ("standard output", a[1], b[1]), ("standard error", a[2], b[2])):
            if x != y:
                at = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y))) \
                    if isinstance(x, bytes) else None
                where = "" if at is None else f" (first difference at byte {at})"
                self.failures.append(f"{program} {label}: {what} differs{where}")
                return


def golden_inputs(root):
    """The golden cases under root (a copy of tests/golden): program, name,
    text, arguments ({} is the input file's name) and folder."""
    for program in ("vesk2lua", "veskpp"):
        d = os.path.join(root, program)
        for name in sorted(os.listdir(d)):
            if name.endswith(".vesk"):
                path = os.path.join(d, name)
                args_file = path[:-len(".vesk")] + ".args"
                args = open(args_file).read().split() if os.path.exists(args_file) else []
                with open(path, "rb") as f:
                    yield program, name, f.read(), [name if a == "{}" else a for a in args], d


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    work = tempfile.mkdtemp(prefix="vesk-compare.")
    c = Comparison(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), work)
    try:
        rng = random.Random(int(os.environ.get("VESK_COMPARE_SEED", "20261221")))
        golden = os.path.join(work, "golden")  # the runs may write files beside their input
        shutil.copytree(GOLDEN, golden)
        for program, name, text, args, cwd in golden_inputs(golden):
            c.check(program, "golden " + name, text, args, cwd)
            if text:
                for i in range(3):
                    c.check(program, f"golden {name} damage {i}", damaged(text, rng, 1 + i), args, cwd)

        for seed in (1, 2, 3):
            conv = subprocess.run([sys.executable, GEN, "conv", "--size", "0.3", "--seed", str(seed), "-o", "-"],
                                  check=True, capture_output=True).stdout
            c.check("vesk2lua", f"generated seed {seed}", conv)
            for i in range(40):
                c.check("vesk2lua", f"generated seed {seed} damage {i}", damaged(conv, rng, 1 + i % 8))

            pp_dir = os.path.join(work, f"pp{seed}")
            subprocess.run([sys.executable, GEN, "pp", "--size", "0.3", "--seed", str(seed), "--dir", pp_dir],
                           check=True, capture_output=True)
            vesk = os.path.join(pp_dir, "vesk")
            with open(os.path.join(vesk, "main.vsk"), "rb") as f:
                main_text = f.read()
            include_args = [w for d in ("a", "b", "c", "d") for w in ("-I", "inc/" + d)]
            c.check("veskpp", f"generated seed {seed}", main_text, include_args, vesk)
            for i in range(40):
                data = damaged(main_text, rng, 1 + i % 8)
                c.check("veskpp", f"generated seed {seed} damage {i}", data, include_args, vesk)
                c.check("vesk2lua", f"generated seed {seed} damage {i} (the preprocessor's text)", data)

        # Inputs that the Lua writer splits, past the constants of a function
        # (struct values, numbers, variables) and its registers, with
        # repeated field names and negative zeros among them.
        split = ["def { class P : { x : int y : string x : float } l[] : P m[] : float v0 : int v1 : int }"]
        split.append("data { l : [ " + " ".join('{ %d "p%d" %s }' % (i, i, "-0." if i % 7 == 0 else "%d.5" % i)
                                                for i in range(70000)) + " ] }")
        split.append("data { m : [ " + " ".join(str(i * 3) for i in range(300000)) + " ] }")
        split.append("data { " + " ".join("v%d : %d" % (i % 2, i) for i in range(140000)) + " }")
        split.append("data { m : " + "[ 1 2 3 " * 60 + "]" * 60 + " }")
        c.check("vesk2lua", "split by the Lua writer", "\n".join(split).encode())
        # Struct and array values of plain scalars, and arrays of such
        # structs, a variable a line, past the object constants of a
        # function; the second record meets each struct definition again.
        flat = ["def { class Q : { a : int b : string c : float } " +
                " ".join("s%d : Q a%d [ ] : int d%d [ ] : Q" % (i, i, i) for i in range(8000)) + " }"]
        block = "data {\n" + "\n".join('s%d : { %d "q%d" %d.5 }\na%d : [ %d %d ]\nd%d : [ { %d "e" 1 } { 2 "f" 0.5 } ]'
                                       % (i, i, i, i, i, i, i + 1, i, i) for i in range(8000)) + "\n}"
        flat.append('record "a" { %s }\nrecord "b" { %s }' % (block, block))
        c.check("vesk2lua", "struct and array values split by the Lua writer", "\n".join(flat).encode())

        # The input shapes of the benchmark: variable lines, records, macro
        # references and angle pairs, long strings, comments, a whole source.
        for shape in ("vars", "records", "refs", "strings", "comments", "chain"):
            d = os.path.join(work, "shape-" + shape)
            subprocess.run([sys.executable, GEN, "shape", shape, "--size", "0.3", "--dir", d],
                           check=True, capture_output=True)
            with open(os.path.join(d, "args")) as f:
                args = f.read().split()
            with open(os.path.join(d, "main.vsk"), "rb") as f:
                text = f.read()
            c.check("veskpp", f"shape {shape}", text, args, d)
            converted = run(os.path.join(c.fast, "veskpp"), args, text, d)[1]
            for i in range(20):
                c.check("veskpp", f"shape {shape} damage {i}", damaged(text, rng, 1 + i % 8), args, d)
                c.check("veskpp", f"shape {shape} glued {i}", token_damaged(text, rng, 1 + i % 8), args, d)
                for label, data in (("", text), (" (the preprocessor's text)", converted)):
                    c.check("vesk2lua", f"shape {shape}{label} damage {i}", damaged(data, rng, 1 + i % 8))
                    c.check("vesk2lua", f"shape {shape}{label} glued {i}", token_damaged(data, rng, 1 + i % 8))
            c.check("vesk2lua", f"shape {shape}", text)
            c.check("vesk2lua", f"shape {shape} (the preprocessor's text)", converted)

        # Struct and array values, integers at their types' bounds and
        # record names, each beginning at every place of the last bytes of
        # the first read block, and the same for veskpp's directives,
        # record openings, references and pairs.
        schema = (b"def { class P : { x : int y : string z : float } class Q : { a : short b : long }\n"
                  b" p : P ps[] : P qs[] : Q i[] : int s[] : short l[] : long u : int\n"
                  b" t : string v : string k : ID w : string e : select { \"a\\\"b\" } }\n")
        values = (b'p : { 12345 "abcd" 1.25 } ps : [ { 1 "a" 2 } { -3 "" 4.5 } ]',
                  b"qs : [ { 32767 9223372036854775807 } { -32768 1 } ] s : [ 1 22 333 4444 32767 32768 ]",
                  b"i : [ 1 22 333 4444 55555 999999999 2147483647 2147483648 -2147483648 0 00 ]",
                  b"l : [ 123456789012345 1234567890123456 9223372036854775807 9223372036854775808 ]",
                  b't : "a\\"b\\\\c\\n" v : "\\d" k : "x\\ty" e : "a\\"b"\n'
                  b'w : "longer than sixteen \\"bytes\\" with escapes\\n"\nu : "\\"" t : "\\z"')
        records = b'record "abc" { data { u : 1 } }\nrecord "a\\"b" { }\nrecord "abc" { }\n'
        directives = (b'\\begin{record}{"abc"}\n\\begin{data}\nx : 1\n\\end{data}\n\\end{record}\n'
                      b'\\begin{record}{ "k\\"l" }\\end{record} \\A \\A <a b> < c d > <a x y > \\A\n')
        for offset in range(0, 48):
            for n, text in enumerate(values):
                data = at_block_end(schema + b"data {\n", b"u : 1\n", text, offset, b"\n}\n")
                c.check("vesk2lua", f"values {n} at {offset} bytes before the block's end", data)
            data = at_block_end(schema + b"data {\n", b"u : 1\n", b"}\n" + records, offset + 2)
            c.check("vesk2lua", f"records at {offset} bytes before the block's end", data)
            data = at_block_end(b"\\define{A}{x}\n", b"w x \\A <a b>\n", directives, offset, b"w x y z\n" * 16)
            c.check("veskpp", f"directives at {offset} bytes before the block's end", data)

        # References to macros of names of 1 to 17 characters and
        # definitions of 1 to 40 bytes (the copy loop writes those of at
        # most 32 in one block), dense and glued to their neighbours, with
        # line feeds among them, so that each of the writer's blocks fills
        # at every place of the last expansions before its end.
        names = ("A", "Bc", "N" * 15, "P" * 16, "Q" * 17)
        sizes = (1, 16, 17, 31, 32, 33, 40)
        defines = b"".join(b"\\define{%s%d}{%s}\n" % (name.encode(), size, b"d" * size)
                           for name in names for size in sizes)
        refs = [b"\\%s%d" % (name.encode(), size) for name in names for size in sizes]
        for shift in range(0, 34, 3):
            body = bytearray(b"x" * shift + b"\n")
            while len(body) < 3 * READ_BLOCK:
                ref = rng.choice(refs)
                body += rng.choice((b"", b" ", b"  ", b"\n", b"\n\n", b"[", b"< q w > ", b"<a b >")) + ref
                body += rng.choice((b" ", b" ", b"]", b" <a b> ", b"\n", b"\t"))
            c.check("veskpp", f"references filling the output's blocks, shift {shift}", defines + bytes(body))

        # The same constructs at each of the first ten block ends of a
        # stream, which the fast build reads into a row of blocks, several
        # at a time, and begins again at its first after its last; the
        # input comes in one write, then cut in pieces of a few KB, and
        # ends with a message after the last block end.
        for offset in (0, 1, 2, 3, 7, 16, 17, 31, 63):
            for n, text in enumerate(values):
                data = at_every_block_end(schema + b"data {\n", b"// pad\n", text, offset, 10, b"\n}\n")
                c.check("vesk2lua", f"values {n} at {offset} bytes before each block's end", data)
                c.check_in_pieces("vesk2lua", f"values {n} at {offset} bytes before each block's end, in pieces",
                                  data, 4093)
            data = at_every_block_end(b"\\define{A}{x}\n", b"w x \\A <a b>\n", directives, offset, 10, b"\\B\n")
            c.check("veskpp", f"directives at {offset} bytes before each block's end", data)
            c.check_in_pieces("veskpp", f"directives at {offset} bytes before each block's end, in pieces", data, 4093)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if c.failures:
        for f in c.failures[:20]:
            print("FAIL:", f, file=sys.stderr)
        print(f"{len(c.failures)} of {c.cases} runs differ between the builds", file=sys.stderr)
        sys.exit(1)
    print(f"ok: {c.cases} runs give the same output, standard error and status in both builds")


if __name__ == "__main__":
    main()
