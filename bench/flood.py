#!/usr/bin/env python3
"""Hash flooding: names made to collide in the name indexes, beside random names.

  bench/flood.py [--names N] [--bits B] [--runs R]

Makes N names whose hash under the fixed seeds (the seeds before a run
draws its own) shares its low B bits, the way an attacker who knows the
hash would (flood_names.cc, built here with the project's hash), and N
random names of the same form.  Each program gets an input that declares
every name and uses each once: vesk2lua a definition block and a data
block, veskpp a \\define and a reference per name.  It prints the best
time of R runs for both kinds of names and their ratio; a build whose
indexes can be flooded takes many times longer on the crafted names, a
seeded one about as long (the check is a ratio of at most 2).

The programs are taken from ../build/src, or from $VESK_BIN.  A benchmark,
not a test: nothing here is run by ctest.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "src", "common")
LENGTH = 12


def binary(name):
    path = os.path.join(os.environ.get("VESK_BIN", os.path.join(HERE, "..", "build", "src")), name)
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        sys.exit("flood.py: %s is not built" % path)
    return path


def names(tool, count, bits, kind):
    args = [tool, str(count), str(bits), str(LENGTH)] + (["random"] if kind == "random" else [])
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, text=True).stdout.split()


def write_inputs(work, kind, words):
    conv = os.path.join(work, kind + ".vesk")
    with open(conv, "w") as f:
        f.write("def {\n")
        f.writelines("%s : int\n" % w for w in words)
        f.write("}\ndata {\n")
        f.writelines("%s : 1\n" % w for w in words)
        f.write("}\n")
    pp = os.path.join(work, kind + ".vpp")
    with open(pp, "w") as f:
        f.writelines("\\define{%s}{1}\n" % w for w in words)
        f.writelines("\\%s\n" % w for w in words)
    return conv, pp


def best(cmd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if p.returncode != 0:
            sys.exit("flood.py: %s failed: %s" % (" ".join(cmd), p.stderr.decode(errors="replace")[:300]))
    return min(times)


def main():
    p = argparse.ArgumentParser(prog="flood.py", description=__doc__.splitlines()[0])
    p.add_argument("--names", type=int, default=100000, help="names of each kind (default 100000)")
    p.add_argument("--bits", type=int, default=13, help="low bits that the crafted hashes share (default 13)")
    p.add_argument("--runs", type=int, default=3, help="runs of each program (default 3)")
    args = p.parse_args()
    cxx = shutil.which("g++") or shutil.which("c++")
    if not cxx:
        sys.exit("flood.py: needs a C++ compiler")
    conv, pp = binary("vesk2lua"), binary("veskpp")
    work = tempfile.mkdtemp(prefix="vesk-flood.")
    try:
        tool = os.path.join(work, "flood_names")
        subprocess.run([cxx, "-std=c++20", "-O2", "-DHAVE_DECL_BASENAME=1", "-I", SRC, os.path.join(HERE, "flood_names.cc"), "-o", tool],
                       check=True)
        inputs = {}
        for kind in ("random", "crafted"):
            start = time.perf_counter()
            words = names(tool, args.names, args.bits, kind)
            print("note: %d %s names of %d characters made in %.1f s" %
                  (len(words), kind, LENGTH, time.perf_counter() - start), flush=True)
            inputs[kind] = write_inputs(work, kind, words)
        print()
        print("| program | random names | crafted names | ratio |")
        print("|---|---|---|---|")
        worst = 0.0
        for i, (name, prog) in enumerate((("vesk2lua", conv), ("veskpp", pp))):
            t = {kind: best([prog, inputs[kind][i]], args.runs) for kind in inputs}
            ratio = t["crafted"] / t["random"]
            worst = max(worst, ratio)
            print("| %s | %.3f s | %.3f s | %.2f |" % (name, t["random"], t["crafted"], ratio))
        print()
        verdict = "within" if worst <= 2 else "NOT within"
        print("%d names sharing their low %d hash bits: %s 2 times the time of random names" %
              (args.names, args.bits, verdict))
        return 0 if worst <= 2 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
