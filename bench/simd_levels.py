#!/usr/bin/env python3
"""Wall time and instructions of each SIMD level of the scans (VESK_SIMD).

  simd_levels.py [--size MB] [--rounds N] [--instructions] [--shapes a,b]

Generates the long-strings, comment-heavy and chain shapes of gen.py, then
runs veskpp, vesk2lua (on the shape itself; on veskpp's output for the
chain) and the chain `veskpp | vesk2lua` at each level, the levels in turn
within each round and the order rotated from round to round; prints the
median wall time of each in ms, and fails when two levels' outputs differ.
--instructions adds cachegrind's count per input byte.  The programs come
from build/src, or from the directory in VESK_BIN; inputs go to a
temporary directory (VESK_BENCH_TMP, else /tmp).
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "gen.py")
BIN = os.environ.get("VESK_BIN", os.path.join(HERE, "..", "build", "src"))
LEVELS = ("avx2", "sse2", "none")


def env_for(level):
    env = dict(os.environ)
    env["VESK_SIMD"] = level
    return env


def timed(argv, cwd, level, stdin):
    """Seconds of one run, and the md5 of its output."""
    with open(stdin, "rb") as fin, tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, stdin=fin, stdout=out, env=env_for(level), check=True)
        seconds = time.perf_counter() - start
        out.seek(0)
        return seconds, hashlib.md5(out.read()).hexdigest()


def timed_chain(pp, conv, cwd, level, stdin):
    with open(stdin, "rb") as fin, tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        a = subprocess.Popen(pp, cwd=cwd, stdin=fin, stdout=subprocess.PIPE, env=env_for(level))
        b = subprocess.Popen(conv, stdin=a.stdout, stdout=out, env=env_for(level))
        a.stdout.close()
        if b.wait() or a.wait():
            sys.exit("the chain failed at level " + level)
        seconds = time.perf_counter() - start
        out.seek(0)
        return seconds, hashlib.md5(out.read()).hexdigest()


def instructions(argv, cwd, level, stdin):
    with open(stdin, "rb") as fin:
        p = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null"] + argv,
                           cwd=cwd, stdin=fin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env_for(level),
                           check=True, text=True)
    for line in p.stderr.splitlines():
        if "I   refs:" in line or "I refs:" in line:
            return int(line.split(":")[1].replace(",", ""))
    sys.exit("no instruction count from cachegrind")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--size", type=float, default=20)
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--instructions", action="store_true")
    ap.add_argument("--shapes", default="strings,comments,chain")
    a = ap.parse_args()
    pp, conv = os.path.join(BIN, "veskpp"), os.path.join(BIN, "vesk2lua")
    work = tempfile.mkdtemp(prefix="vesk-simd.", dir=os.environ.get("VESK_BENCH_TMP"))
    try:
        rows = []
        for shape in a.shapes.split(","):
            d = os.path.join(work, shape)
            subprocess.run([sys.executable, GEN, "shape", shape, "--size", str(a.size), "--dir", d], check=True)
            with open(os.path.join(d, "args")) as f:
                args = f.read().split()
            main_text = os.path.join(d, "main.vsk")
            conv_input = main_text
            if shape == "chain":  # vesk2lua alone reads what veskpp writes
                conv_input = os.path.join(d, "expanded.vesk")
                with open(main_text, "rb") as fin, open(conv_input, "wb") as fout:
                    subprocess.run([pp] + args, cwd=d, stdin=fin, stdout=fout, check=True)
            runs = {
                "veskpp": lambda level: timed([pp] + args, d, level, main_text),
                "vesk2lua": lambda level: timed([conv], d, level, conv_input),
                "veskpp \\| vesk2lua": lambda level: timed_chain([pp] + args, [conv], d, level, main_text),
            }
            for what, run in runs.items():
                times = {level: [] for level in LEVELS}
                digests = set()
                for r in range(a.rounds):
                    for i in range(len(LEVELS)):
                        level = LEVELS[(i + r) % len(LEVELS)]
                        seconds, digest = run(level)
                        times[level].append(seconds)
                        digests.add(digest)
                if len(digests) != 1:
                    sys.exit(f"{shape} {what}: the levels' outputs differ")
                row = [shape, what] + ["%.1f" % (1000 * statistics.median(times[level])) for level in LEVELS]
                if a.instructions and what not in ("veskpp", "vesk2lua"):
                    row += [""] * len(LEVELS)
                elif a.instructions:
                    argv = [pp] + args if what == "veskpp" else [conv]
                    stdin = main_text if what == "veskpp" else conv_input
                    size = os.path.getsize(stdin)
                    row += ["%.1f" % (instructions(argv, d, level, stdin) / size) for level in LEVELS]
                rows.append(row)
        head = ["shape", "run"] + [f"{level} ms" for level in LEVELS]
        if a.instructions:
            head += [f"{level} instr/B" for level in LEVELS]
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for row in rows:
            print("| " + " | ".join(row) + " |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
