#!/usr/bin/env python3
"""Speed and memory of veskpp and vesk2lua beside their peers; see run.sh."""

import argparse
import math
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "gen.py")
MB = 1000 * 1000
SEED = 1
# A tiny run proves that the benchmark runs; its figures are not compared with the targets.
TINY = False


def note(text):
    print("note: " + text, flush=True)


def binary(name):
    path = os.path.join(os.environ.get("VESK_BIN", os.path.join(HERE, "..", "build", "src")), name)
    return path if os.path.isfile(path) and os.access(path, os.X_OK) else None


TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run(cmd, cwd=None, stdin=None, stdout=None, stdin_pipe_from=None, env=None, rss=True):
    """Runs cmd once; returns (seconds, peak RSS in KB, exit status, stderr text).
    The peak RSS comes from /usr/bin/time, whose own small image is all that
    it adds: the kernel counts the image a program is started from, so the
    figure that this Python process could read itself would include its own
    ~16 MB.  Without /usr/bin/time the peak RSS is that upper bound."""
    err = tempfile.TemporaryFile()
    rssfile = None
    if rss and TIME:
        fd, rssfile = tempfile.mkstemp()
        os.close(fd)
        cmd = [TIME, "-f", "%M", "-o", rssfile, *cmd]
    fin = open(stdin, "rb") if stdin else (stdin_pipe_from.stdout if stdin_pipe_from else subprocess.DEVNULL)
    fout = open(stdout, "wb") if stdout else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, cwd=cwd, stdin=fin, stdout=fout, stderr=err, env=env)
        if stdin_pipe_from:
            stdin_pipe_from.stdout.close()
        _, status, usage = os.wait4(p.pid, 0)
        seconds = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
    finally:
        if stdin:
            fin.close()
        if stdout:
            fout.close()
    err.seek(0)
    text = err.read().decode(errors="replace")
    kb = usage.ru_maxrss
    if rssfile:
        with open(rssfile) as f:
            lines = f.read().split()
        os.unlink(rssfile)
        kb = int(lines[-1]) if lines and lines[-1].isdigit() else kb  # after any status line
    run.cpu = usage.ru_utime + usage.ru_stime
    return seconds, kb, p.returncode, text


class Failure(Exception):
    pass


def measure(cmd, runs, cwd=None, stdin=None, env=None, rss=True):
    """Median seconds and largest peak RSS (KB) of several runs."""
    times, cpu, rss_max = [], [], 0
    for _ in range(runs):
        seconds, kb, status, err = run(cmd, cwd=cwd, stdin=stdin, env=env, rss=rss)
        if status != 0:
            raise Failure("exit status %d%s" % (status, (": " + err.strip().splitlines()[-1]) if err.strip() else ""))
        times.append(seconds)
        cpu.append(run.cpu)
        rss_max = max(rss_max, kb)
    measure.cpu = statistics.median(cpu)
    return statistics.median(times), rss_max


def file_bytes(paths):
    return sum(os.path.getsize(p) for p in paths)


def gen(*args):
    subprocess.run([sys.executable, GEN, *args], check=True)


def luac():
    for name in ("luac5.4", "luac"):
        path = shutil.which(name)
        if path:
            v = subprocess.run([path, "-v"], capture_output=True, text=True)
            if "5.4" in v.stdout + v.stderr:
                return path
    return None


def mem(kb):
    return "%.1f MB" % (kb * 1024 / MB)


# ---- the main comparison ----

def compare(args, work):
    vesk2lua, veskpp = binary("vesk2lua"), binary("veskpp")
    size = args.size
    print("## Speed: %g MB of each input, seed %d, median of %d runs" % (size, SEED, args.runs))
    print(flush=True)
    conv = os.path.join(work, "conv.vsk")
    gen("conv", "--size", str(size), "--seed", str(SEED), "-o", conv)
    ppdir = os.path.join(work, "pp")
    gen("pp", "--size", str(size), "--seed", str(SEED), "--dir", ppdir)
    incs = ["-Iinc/a", "-Iinc/b", "-Iinc/c", "-Iinc/d"]

    def dialect(dl, main):
        d = os.path.join(ppdir, dl)
        files = [main] + sorted(os.path.relpath(os.path.join(r, f), d)
                                for r, _, fs in os.walk(os.path.join(d, "inc")) for f in fs)
        return d, files, file_bytes(os.path.join(d, f) for f in files)

    vdir, vfiles, vbytes = dialect("vesk", "main.vsk")
    cdir, _, cbytes = dialect("cpp", "main.c")
    mdir, _, mbytes = dialect("m4", "main.m4")
    cbytes_conv = os.path.getsize(conv)
    cenv = dict(os.environ, LC_ALL="C")

    # Every program is run once per round, the rounds one after the other, so
    # that a slow spell of the machine falls on all of them alike.
    plan = []  # [label, input, bytes, cmd, cwd, env, reference label, ours]
    failed = []
    plan.append(["`LC_ALL=C wc -w`", "preprocessor input", vbytes, ["wc", "-w", *vfiles], vdir, cenv, None, False])
    if veskpp:
        plan.append(["`veskpp`", "preprocessor input", vbytes, [veskpp, *incs, "main.vsk"], vdir, None, 0, True])
    else:
        note("veskpp is not built (no %s): skipped" % os.path.join("$VESK_BIN", "veskpp"))
    if shutil.which("gcc"):
        plan.append(["`gcc -E -P`", "the same text with #define", cbytes, ["gcc", "-E", "-P", *incs, "main.c"],
                     cdir, None, 0, False])
    else:
        note("gcc not found: skipped")
    if shutil.which("m4"):
        plan.append(["`m4`", "the same text with define()", mbytes, ["m4", *incs, "main.m4"], mdir, None, 0, False])
    else:
        note("m4 not found: skipped")
    wc_conv = len(plan)
    plan.append(["`LC_ALL=C wc -w`", "converter input", cbytes_conv, ["wc", "-w", conv], None, cenv, None, False])
    lua = os.path.join(work, "conv.lua")
    if vesk2lua:
        plan.append(["`vesk2lua`", "converter input", cbytes_conv, [vesk2lua, conv], None, None, wc_conv, True])
        _, _, status, _ = run([vesk2lua, conv], stdout=lua)
        lc = luac()
        if status == 0 and lc:
            plan.append(["`%s -p`" % os.path.basename(lc), "vesk2lua's output", os.path.getsize(lua),
                         [lc, "-p", lua], None, None, wc_conv, False])
        elif not lc:
            note("luac 5.4 not found: skipped")
    else:
        note("vesk2lua is not built (no %s): skipped" % os.path.join("$VESK_BIN", "vesk2lua"))

    results = [dict(times=[], cpu=[], rss=0, error=None) for _ in plan]
    for _ in range(args.runs):
        for p, res in zip(plan, results):
            if res["error"]:
                continue
            try:
                seconds, kb, status, err = run(p[3], cwd=p[4], env=p[5])
            except OSError as e:
                status, err = -1, str(e)
            if status != 0:
                res["error"] = "exit status %d%s" % (status, (": " + err.strip().splitlines()[-1]) if err.strip() else "")
                continue
            res["times"].append(seconds)
            res["cpu"].append(run.cpu)
            res["rss"] = max(res["rss"], kb)
    rows = []  # (program, input, bytes, seconds, rss, reference row or None, cpu seconds)
    by_index = {}
    for i, (p, res) in enumerate(zip(plan, results)):
        if res["error"]:
            if p[7]:
                failed.append(p[0])
            note("%s failed on %s (%s)%s" % (p[0], p[1], res["error"], "" if p[7] else "; skipped"))
            continue
        ref = by_index.get(p[6]) if p[6] is not None else None
        r = (p[0], p[1], p[2], statistics.median(res["times"]), res["rss"], ref, statistics.median(res["cpu"]),
             paired(p, res, plan[p[6]], results[p[6]]) if ref else None)
        by_index[i] = r
        rows.append(r)

    if not TIME:
        note("/usr/bin/time not found: peak RSS includes the harness's own image (an upper bound)")
    print("| program | input | MB | MB/s | × `wc -w` | MB/s of CPU time | × `wc -w` | peak RSS |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for label, what, nbytes, seconds, rss, ref, cpu, ratios in rows:
        speed = nbytes / MB / seconds
        cspeed = nbytes / MB / cpu if cpu > 0 else float("inf")
        ratio = cratio = ""
        if ref:
            ratio = "%.2f" % ratios[0]
            cratio = "%.2f" % ratios[1] if ratios[1] else ""
        elif label.startswith("`LC_ALL"):
            ratio = cratio = "1.00"
        print("| %s | %s | %.1f | %.1f | %s | %.1f | %s | %s |"
              % (label, what, nbytes / MB, speed, ratio, cspeed, cratio, mem(rss)))
    print()
    print("(MB/s: the input's size over the median wall-clock time; MB/s of CPU time: over the median")
    print("user and system time, the steadier figure on a machine with other load; × `wc -w`: the median")
    print("of the ratios of the rounds, each program against `wc -w` on the same bytes in the same round)")
    print()
    for label, target in (("`veskpp`", 3), ("`vesk2lua`", 2)):
        for r in rows:
            if r[0] == label and r[5]:
                cpu = ("%.2f" % r[7][1]) if r[7][1] else "?"
                goal = "" if TINY else "; target: at least %d" % target
                print("- %s is %.2f times as fast as `LC_ALL=C wc -w` on the same bytes (%s in CPU time%s)"
                      % (label, r[7][0], cpu, goal))
    print(flush=True)
    return failed


def paired(p, res, ref_p, ref_res):
    """The speed of p over that of its reference, in wall-clock and in CPU
    time: the median of the ratios of the rounds, in which each program ran
    right after the reference, so that a slow spell of the machine that
    falls on one round moves both sides of its ratio."""
    def median_ratio(ours, theirs):
        ratios = [(p[2] / t) / (ref_p[2] / rt) for t, rt in zip(ours, theirs) if t > 0 and rt > 0]
        return statistics.median(ratios) if ratios else None
    return median_ratio(res["times"], ref_res["times"]), median_ratio(res["cpu"], ref_res["cpu"])


# ---- what the checks cost ----

CHECKS_COPIES = 3  # copies of each vesk2lua, taken in turn

def checks(args, work):
    """vesk2lua as built against the same sources built with
    -DVESK_VALUE_CHECKS=OFF (args.checks: the folder of that build's
    programs), on every shape: from a file, through a pipe, and at the end
    of the chain.  Rounds interleave the two, each in turn first."""
    vesk2lua, veskpp = binary("vesk2lua"), binary("veskpp")
    off = os.path.abspath(os.path.join(args.checks, "vesk2lua"))
    if not vesk2lua or not veskpp or not os.access(off, os.X_OK):
        note("the checks' cost needs both programs built and a vesk2lua built with -DVESK_VALUE_CHECKS=OFF: skipped")
        return ["checks"]
    vesk2lua, veskpp = os.path.abspath(vesk2lua), os.path.abspath(veskpp)
    # Copies of each program, taken in turn by the rounds: on this machine
    # two copies of the same file can run 2 to 20 % apart, by where the
    # system put their pages, and each copy's lot falls on both sides.
    copies = {"on": [], "off": []}
    for name, path in (("on", vesk2lua), ("off", off)):
        for k in range(CHECKS_COPIES):
            copy = os.path.join(work, "vesk2lua-%s-%d" % (name, k))
            shutil.copy2(path, copy)
            copies[name].append(copy)
    size, rounds = args.size, args.runs
    print("## What the checks cost: %g MB of each shape, seed %d, median of %d rounds" % (size, SEED, rounds))
    print()
    print("| shape | how | checks off, ms | on, ms | cost |")
    print("|---|---|---:|---:|---:|")
    failed = []

    def once(conv, cmd_kind, d, conv_input, extra):
        if cmd_kind == "a file":
            seconds, _, status, err = run([conv, conv_input], cwd=d, rss=False)
        elif cmd_kind == "a pipe":
            cat = subprocess.Popen(["cat", conv_input], cwd=d, stdout=subprocess.PIPE)
            seconds, _, status, err = run([conv], cwd=d, stdin_pipe_from=cat, rss=False)
            cat.wait()
        else:
            seconds, _, status, err = run_chain([veskpp, *extra, "main.vsk"], [conv], d)
        if status != 0:
            raise Failure("exit status %d: %s" % (status, err.strip()[-200:]))
        return seconds

    for kind, label in SHAPE_LABELS:
        d, extra, _, conv_input = make_shape(kind, size, work, veskpp)
        for how in ("a file", "a pipe", "the chain"):
            times = {"on": [], "off": []}
            try:
                for r in range(rounds):
                    on, off_copy = copies["on"][r % CHECKS_COPIES], copies["off"][r % CHECKS_COPIES]
                    order = (("on", on), ("off", off_copy)) if r % 2 == 0 else (("off", off_copy), ("on", on))
                    for name, conv in order:
                        times[name].append(once(conv, how, d, conv_input, extra))
            except Failure as e:
                note("%s on the %s shape, %s: %s" % ("vesk2lua", kind, how, e))
                failed.append("checks")
                continue
            t_off, t_on = statistics.median(times["off"]) * 1000, statistics.median(times["on"]) * 1000
            print("| %s | %s | %.2f | %.2f | %+.1f %% |" % (label, how, t_off, t_on, 100 * (t_on / t_off - 1)))
    print()
    print("(wall time of vesk2lua, or of `veskpp | vesk2lua` for the chain; where the shape holds directives,")
    print("vesk2lua reads what veskpp made of it; %d copies of each program in turn; the budget is 5 %%)"
          % CHECKS_COPIES)
    print()
    sys.stdout.flush()
    return failed


# ---- input shapes, each program and the chain ----

SHAPE_LABELS = [
    ("vars", "named variables, one `name : value` line each (as veskpp writes them)"),
    ("records", "records with data blocks (as veskpp writes them)"),
    ("refs", "long runs of macro references and angle pairs"),
    ("strings", "long strings"),
    ("comments", "comment-heavy text"),
    ("chain", "a whole source: schema, macros, records"),
]
TARGETS = {"veskpp": 4.0, "vesk2lua": 3.0, "chain": 2.5}


def run_chain(pp, conv, cwd):
    """veskpp | vesk2lua > /dev/null: (wall seconds, CPU seconds of both,
    status of the pipe, the messages of both)."""
    err = tempfile.TemporaryFile()
    start = time.perf_counter()
    p1 = subprocess.Popen(pp, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err)
    p2 = subprocess.Popen(conv, cwd=cwd, stdin=p1.stdout, stdout=subprocess.DEVNULL, stderr=err)
    p1.stdout.close()
    cpu, statuses = 0.0, {}
    for _ in range(2):
        pid, status, usage = os.wait4(-1, 0)
        statuses[pid] = os.waitstatus_to_exitcode(status)
        cpu += usage.ru_utime + usage.ru_stime
    seconds = time.perf_counter() - start
    p1.returncode, p2.returncode = statuses.get(p1.pid, -1), statuses.get(p2.pid, -1)
    err.seek(0)
    return seconds, cpu, p2.returncode or p1.returncode, err.read().decode(errors="replace")


def make_shape(kind, size, work, veskpp):
    """Generates one shape; returns (directory, veskpp's extra words, the
    files veskpp reads, the file vesk2lua reads)."""
    d = os.path.join(work, "shape-" + kind)
    gen("shape", kind, "--size", str(size), "--seed", str(SEED), "--dir", d)
    with open(os.path.join(d, "args")) as f:
        extra = f.read().split()
    sources = ["main.vsk"] + sorted(os.path.relpath(os.path.join(r, f), d)
                                    for r, _, fs in os.walk(os.path.join(d, "inc")) for f in fs)
    conv_input = "main.vsk"
    if not SHAPE_PLAIN.get(kind, True):  # directives: vesk2lua reads what veskpp writes
        conv_input = "pp.vsk"
        seconds, _, status, err = run([veskpp, *extra, "main.vsk", conv_input], cwd=d, rss=False)
        if status != 0:
            raise Failure("veskpp on the %s shape: status %d %s" % (kind, status, err.strip()[-200:]))
    return d, extra, sources, conv_input


# which shapes hold directives (vesk2lua then reads veskpp's output)
SHAPE_PLAIN = {"vars": True, "records": True, "refs": False, "strings": True, "comments": True, "chain": False}


def shapes(args, work):
    vesk2lua, veskpp = binary("vesk2lua"), binary("veskpp")
    if not vesk2lua or not veskpp:
        note("the shapes need both programs built: skipped")
        return []
    size = args.size
    print("## Input shapes: %g MB of each, seed %d, median of %d rounds" % (size, SEED, args.runs))
    print()
    cenv = dict(os.environ, LC_ALL="C")
    plan = []  # (shape, label, what, bytes, command, cwd, wc command)
    for kind, label in SHAPE_LABELS:
        d, extra, sources, conv_input = make_shape(kind, size, work, veskpp)
        nbytes = file_bytes(os.path.join(d, f) for f in sources)
        cbytes = os.path.getsize(os.path.join(d, conv_input))
        plan.append((kind, label, "veskpp", nbytes, [veskpp, *extra, "main.vsk"], d, ["wc", "-w", *sources]))
        plan.append((kind, label, "vesk2lua", cbytes, [vesk2lua, conv_input], d, ["wc", "-w", conv_input]))
        plan.append((kind, label, "chain", nbytes, ([veskpp, *extra, "main.vsk"], [vesk2lua]), d,
                     ["wc", "-w", *sources]))
    results = [dict(ratios=[], cpu_ratios=[], times=[], cpu=[], error=None) for _ in plan]
    for _ in range(args.runs):
        for p, res in zip(plan, results):
            if res["error"]:
                continue
            kind, _, what, nbytes, cmd, cwd, wc = p
            wt, _, wstatus, werr = run(wc, cwd=cwd, env=cenv, rss=False)
            wcpu = run.cpu
            if what == "chain":
                seconds, cpu, status, err = run_chain(cmd[0], cmd[1], cwd)
            else:
                seconds, _, status, err = run(cmd, cwd=cwd, rss=False)
                cpu = run.cpu
            if status != 0 or wstatus != 0:
                res["error"] = "exit status %d%s" % (status, (": " + err.strip().splitlines()[-1]) if err.strip() else "")
                continue
            res["times"].append(seconds)
            res["cpu"].append(cpu)
            if seconds > 0:
                res["ratios"].append(wt / seconds)
            if cpu > 0 and wcpu > 0:
                res["cpu_ratios"].append(wcpu / cpu)
    print("| shape | program | MB | MB/s | × `wc -w` | × `wc -w` in CPU time | target |")
    print("|---|---|---:|---:|---:|---:|---|")
    failed, missed = [], []
    for p, res in zip(plan, results):
        kind, label, what, nbytes, _, _, _ = p
        name = "`veskpp \\| vesk2lua`" if what == "chain" else "`%s`" % what
        if res["error"]:
            note("%s failed on the %s shape (%s)" % (what, kind, res["error"]))
            failed.append(what)
            continue
        ratio = statistics.median(res["ratios"])
        cratio = "%.2f" % statistics.median(res["cpu_ratios"]) if res["cpu_ratios"] else "?"
        target = TARGETS[what]
        verdict = ("met (≥ %g)" if ratio >= target else "MISSED (≥ %g)") % target
        if TINY:
            verdict = "not compared (tiny run)"
        elif ratio < target:
            missed.append("%s on %s" % (what, kind))
        print("| %s | %s | %.1f | %.1f | %.2f | %s | %s |"
              % (label, name, nbytes / MB, nbytes / MB / statistics.median(res["times"]), ratio, cratio, verdict))
    print()
    print("(vesk2lua reads the shape itself where it holds no directives, else what veskpp made of it;")
    print("the chain is timed from the start of veskpp to the end of vesk2lua, and its CPU time is that")
    print("of both; × `wc -w`: the median of the rounds' ratios, each run right after `LC_ALL=C wc -w`")
    print("on the same bytes)")
    print()
    if missed:
        print("Below target: " + ", ".join(missed))
        print()
    sys.stdout.flush()
    return failed


def instructions_of(cmd, cwd):
    """The instructions that cmd executes, counted by cachegrind."""
    p = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null", *cmd],
                       cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        raise Failure("status %d under valgrind: %s" % (p.returncode, p.stderr.strip()[-200:]))
    for line in p.stderr.splitlines():
        if "I   refs:" in line or "I refs:" in line:
            return int(line.split(":")[1].replace(",", "").split()[0])
    raise Failure("no instruction count in cachegrind's report")


def instructions(args, work):
    """Instructions per input byte of each program on each shape."""
    vesk2lua, veskpp = binary("vesk2lua"), binary("veskpp")
    if not shutil.which("valgrind") or not vesk2lua or not veskpp:
        note("the instruction counts need valgrind and both programs: skipped")
        return []
    size = args.size
    print("## Instructions per input byte: %g MB of each shape, cachegrind" % size)
    print()
    print("| shape | `wc -w` | `veskpp` | `vesk2lua` | `veskpp \\| vesk2lua` |")
    print("|---|---:|---:|---:|---:|")
    failed = []
    for kind, label in SHAPE_LABELS:
        try:
            d, extra, sources, conv_input = make_shape(kind, size, work, veskpp)
            nbytes = file_bytes(os.path.join(d, f) for f in sources)
            cbytes = os.path.getsize(os.path.join(d, conv_input))
            wc = instructions_of(["wc", "-w", *sources], d)
            pp = instructions_of([veskpp, *extra, "main.vsk"], d)
            if conv_input == "main.vsk":  # the chain's vesk2lua reads veskpp's output
                run([veskpp, *extra, "main.vsk", "pp.vsk"], cwd=d, rss=False)
            conv = instructions_of([vesk2lua, conv_input], d)
            conv_of_pp = conv if conv_input != "main.vsk" else instructions_of([vesk2lua, "pp.vsk"], d)
        except Failure as e:
            note("the %s shape: %s" % (kind, e))
            failed.append(kind)
            continue
        finally:
            shutil.rmtree(os.path.join(work, "shape-" + kind), ignore_errors=True)
        print("| %s | %.1f | %.1f | %.1f | %.1f |" % (label, wc / nbytes, pp / nbytes, conv / cbytes,
                                                    (pp + conv_of_pp) / nbytes), flush=True)
    print()
    print("(each program on the bytes it reads, start-up included; the chain: both programs' instructions")
    print("over the bytes of the source)")
    print(flush=True)
    return failed


# ---- the cost of one run on a small file ----

def spawn(argv, stdin=None, stdout=None):
    """Starts argv with the given descriptors as its standard input and
    output (None: the null device, which is opened by the child)."""
    actions = []
    for fd, what, flags in ((0, stdin, os.O_RDONLY), (1, stdout, os.O_WRONLY)):
        if what is None:
            actions.append((os.POSIX_SPAWN_OPEN, fd, os.devnull, flags, 0))
        else:
            actions.append((os.POSIX_SPAWN_DUP2, what, fd))
    return os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)


def one_run(job):
    """Runs one job (a command, or two joined by a pipe) to its end;
    returns its wall time in seconds, or raises Failure."""
    start = time.perf_counter()
    if len(job) == 1:
        pids = [spawn(job[0])]
    else:
        r, w = os.pipe()
        pids = [spawn(job[0], stdout=w), spawn(job[1], stdin=r)]
        os.close(r)
        os.close(w)
    statuses = [os.waitpid(pid, 0)[1] for pid in pids]
    seconds = time.perf_counter() - start
    for status in statuses:
        if os.waitstatus_to_exitcode(status) != 0:
            raise Failure("%s: exit status %d" % (" | ".join(" ".join(c) for c in job),
                                                   os.waitstatus_to_exitcode(status)))
    return seconds


def per_run(args, work):
    """One process per small file, as a build runs them: the mean wall time
    of a run, against that of /bin/true."""
    vesk2lua, veskpp = binary("vesk2lua"), binary("veskpp")
    true, cat = shutil.which("true", path="/bin:/usr/bin"), shutil.which("cat")
    d = os.path.join(work, "small")
    gen("small", str(args.files), "--seed", str(SEED), "--dir", d)
    files = sorted(os.path.join(d, f) for f in os.listdir(d))
    nbytes = file_bytes(files)
    # /bin/true without an operand: with one it sets up its locale, in case
    # the operand asks for its help text
    jobs = [("`/bin/true`", lambda f: [[true]]), ("`cat FILE`", lambda f: [[cat, f]])]
    if vesk2lua:
        # vesk2lua gets what veskpp made of the file, as in a build
        for f in files:
            if veskpp:
                run([veskpp, f, f + ".pp"], rss=False)
            else:
                shutil.copy(f, f + ".pp")
        jobs.append(("`vesk2lua FILE`", lambda f: [[vesk2lua, f + ".pp"]]))
    if veskpp:
        jobs.append(("`veskpp FILE`", lambda f: [[veskpp, f]]))
    jobs.append(("`/bin/true \\| /bin/true`", lambda f: [[true], [true]]))
    if veskpp and vesk2lua:
        jobs.append(("`veskpp FILE \\| vesk2lua`", lambda f: [[veskpp, f], [vesk2lua]]))
    print("## One run per file: %d files of 1 to 5 KB (%.1f KB on average), %d round%s"
          % (len(files), nbytes / len(files) / 1000, args.runs, "" if args.runs == 1 else "s"))
    print()
    # Every file is run by every command in turn, so that a slow spell of the
    # machine falls on all commands alike; a round is the whole series.
    totals = [[] for _ in jobs]
    for _ in range(args.runs):
        sums = [0.0] * len(jobs)
        for f in files:
            for i, (_, make) in enumerate(jobs):
                sums[i] += one_run(make(f))
        for i, s in enumerate(sums):
            totals[i].append(s / len(files))
    true_us = statistics.median(totals[0]) * 1e6
    pair_us = None
    print("| command | µs per run | × `/bin/true` | × the same number of `/bin/true`s |")
    print("|---|---:|---:|---:|")
    for (label, _), t in zip(jobs, totals):
        us = statistics.median(t) * 1e6
        if label.startswith("`/bin/true \\|"):
            pair_us = us
        same = "%.2f" % (us / pair_us) if ("\\|" in label and pair_us) else "%.2f" % (us / true_us)
        print("| %s | %.0f | %.2f | %s |" % (label, us, us / true_us, same))
    print()
    print("(the mean wall time of one run, from the start of the process to its end as this script")
    print("sees it, the median over the rounds; output to /dev/null; vesk2lua reads veskpp's output of")
    print("the file; a pipe is compared with a pipe of two `/bin/true`s)")
    print(flush=True)
    return []


def short_names(line):
    """A line of callgrind_annotate with the sources named from src/ and the
    other files and the libraries by their base names."""
    m = re.match(r"^(\s*[\d,]+ \(\s*[\d.]+%\)\s+)(\S+?):(.*?)( \[[^]]*\])?$", line)
    if not m:
        return line
    count, path, function, obj = m.groups()
    path = "/" + path  # callgrind_annotate names files below the working directory relative to it
    path = "src/" + path.rsplit("/src/", 1)[1] if "/src/" in path else os.path.basename(path)
    obj = " [%s]" % os.path.basename(obj[2:-1]) if obj else ""
    return "%s%s:%s%s" % (count, path, function, obj)


def profile(args, work):
    """callgrind of each program on the chain input: the functions and the
    source lines that execute the most instructions."""
    vesk2lua, veskpp = binary("vesk2lua"), binary("veskpp")
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate") or not vesk2lua or not veskpp:
        note("the profile needs valgrind, callgrind_annotate and both programs: skipped")
        return []
    size = args.size
    d, extra, sources, conv_input = make_shape("chain", size, work, veskpp)
    nbytes = file_bytes(os.path.join(d, f) for f in sources)
    print("## Profile: callgrind on the chain input (%g MB, %.2f MB after veskpp)"
          % (nbytes / MB, os.path.getsize(os.path.join(d, conv_input)) / MB))
    print()
    failed = []
    for name, cmd in (("veskpp", [veskpp, *extra, "main.vsk"]), ("vesk2lua", [vesk2lua, conv_input])):
        out = os.path.join(work, name + ".callgrind")
        p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, *cmd], cwd=d,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            note("%s under callgrind: status %d" % (name, p.returncode))
            failed.append(name)
            continue
        a = subprocess.run(["callgrind_annotate", "--auto=no", out], capture_output=True, text=True)
        lines = a.stdout.splitlines()
        total = next((l.split()[0] for l in lines if "PROGRAM TOTALS" in l), "?")
        rows = [l.rstrip() for l in lines if re.match(r"^\s*[\d,]+ \(", l) and "PROGRAM TOTALS" not in l]
        print("### `%s`: %s instructions, %.1f per byte read" % (name, total, int(total.replace(",", "")) / (
            nbytes if name == "veskpp" else os.path.getsize(os.path.join(d, conv_input))) if total != "?" else 0))
        print()
        print("```")
        for l in rows[:args.top]:
            print(short_names(l))
        print("```")
        print()
    sys.stdout.flush()
    return failed


# ---- flat memory through a pipe ----

def memory(args, work):
    size = args.stream
    print("## Memory: %g MB of each input generated on the fly, through a pipe" % size)
    print()
    print("| program | input | MB | seconds | peak RSS | target |")
    print("|---|---|---:|---:|---:|---|")
    failed = []
    sdir = os.path.join(work, "stream")
    # The converter input has a few hundred records per 20 MB; the records
    # shape has one every 300 bytes, each of its own name, which is what a
    # table of the names read so far would grow with.
    for name, what in (("vesk2lua", "converter input"), ("vesk2lua", "records"), ("veskpp", "preprocessor input")):
        prog = binary(name)
        if not prog:
            note("%s is not built: skipped" % name)
            continue
        if what == "converter input":
            g = subprocess.Popen([sys.executable, GEN, "conv", "--size", str(size), "--seed", str(SEED + 1),
                                  "-o", "-"], stdout=subprocess.PIPE)
            cmd, cwd = [prog], None
        elif what == "records":
            g = subprocess.Popen([sys.executable, GEN, "shape", "records", "--size", str(size), "--seed",
                                  str(SEED + 1), "-o", "-"], stdout=subprocess.PIPE)
            cmd, cwd = [prog], None
        else:
            g = subprocess.Popen([sys.executable, GEN, "pp", "--size", str(size), "--seed", str(SEED + 1),
                                  "--dir", sdir, "--main", "-"], stdout=subprocess.PIPE)
            os.makedirs(os.path.join(sdir, "vesk"), exist_ok=True)
            cmd, cwd = [prog, "-Iinc/a", "-Iinc/b", "-Iinc/c", "-Iinc/d"], os.path.join(sdir, "vesk")
        seconds, rss, status, err = run(cmd, cwd=cwd, stdin_pipe_from=g)
        g.wait()
        if status != 0 or g.returncode != 0:
            note("%s failed on the stream of %s (status %d, generator %d) %s" % (name, what, status, g.returncode,
                                                                                err.strip()[-200:]))
            failed.append(name)
            continue
        if TINY:
            verdict = "not compared (tiny run)"
        else:
            verdict = "met (< 20 MB)" if rss * 1024 < 20 * MB else "MISSED (< 20 MB)"
        print("| `%s` | %s | %g | %.1f | %s | %s |" % (name, what, size, seconds, mem(rss), verdict))
    print()
    print("(the seconds include the generator, which feeds the pipe at about 80 to 140 MB/s)")
    print(flush=True)
    return failed


# ---- cost in every direction ----

DIRECTIONS = [
    ("vars", "vesk2lua", "variables in a def block, each used in data"),
    ("fields", "vesk2lua", "fields of one struct (class, 2 members, 2 values)"),
    ("macros", "veskpp", "macros defined and referenced"),
    ("idirs", "veskpp", "-I directories searched"),
    ("includes", "veskpp", "files included"),
]

# veskpp ends a run that includes more files than this; the series stops there.
MOST_INCLUDES = 100000


def best_time(cmd, runs, cwd):
    """The smallest CPU time (user and system) of several runs, fewer when
    one run is long: the least disturbed figure of a run whose work is
    always the same, and one that other load on the machine barely moves."""
    times = []
    while len(times) < runs:
        _, _, status, err = run(cmd, cwd=cwd, rss=False)
        if status != 0:
            raise Failure("exit status %d%s" % (status, (": " + err.strip().splitlines()[-1]) if err.strip() else ""))
        seconds = run.cpu
        times.append(seconds)
        if seconds > 10 or (seconds > 2 and len(times) >= 3):
            break
    return min(times)


def overall(results):
    return "%.2f" % doubling(results[0], results[-1]) if len(results) > 1 else ""


def doubling(prev, cur):
    (n0, t0), (n1, t1) = prev, cur
    return (t1 / t0) ** (1 / math.log2(n1 / n0))


def largest_fit(words):
    """How many of these words fit on a command line (bisection with true)."""
    lo, hi = 0, len(words)
    while lo < hi:
        mid = (lo + hi + 1) // 2
        try:
            subprocess.run(["true", *words[:mid]], check=False)
            lo = mid
        except OSError:
            hi = mid - 1
    return lo


def count_label(n):
    """10^4, 2·10^4, ..., 10^6"""
    e = int(math.log10(n))
    m = n / 10 ** e
    return ("%g·10^%d" % (m, e)) if m != 1 else "10^%d" % e


def scaling(args, work):
    counts = [10 ** 4 * 2 ** k for k in range(7)] + [10 ** 6]
    counts = [n for n in counts if n <= args.max]
    sizes = [s for s in [10, 20, 40, 80, 160, 320, 640, 1000] if s <= args.max_mb] or [args.max_mb / 2, args.max_mb]
    print("## Scaling: CPU time (user and system, best of %d runs) and the ratio per doubling%s"
          % (args.runs, "" if TINY else " (target: at most 2.2)"))
    print()
    header = "| direction | program | " + " | ".join(count_label(n) for n in counts) + " | worst step | first to last |"
    print(header)
    print("|---|---|" + "---:|" * (len(counts) + 2))
    failed = []
    for kind, name, label in DIRECTIONS:
        prog = binary(name)
        if not prog:
            note("%s is not built: %s skipped" % (name, label))
            continue
        results, cells, worst = [], [], 0.0
        for n in counts:
            if kind == "includes" and n > MOST_INCLUDES:
                cells.append("over veskpp's bound of %d includes a run" % MOST_INCLUDES)
                break
            d = os.path.join(work, "scale-%s-%d" % (kind, n))
            gen("scale", kind, str(n), "--dir", d, "--seed", str(SEED))
            with open(os.path.join(d, "args")) as f:
                extra = f.read().split()
            try:
                seconds = best_time([prog, *extra, "input.vsk"], args.runs, d)
            except OSError as e:  # E2BIG: the -I list does not fit in the argument space
                cells.append("does not fit (%s; at most %s fit)" % (e.strerror, largest_fit(extra)))
                shutil.rmtree(d)
                break
            except Failure as e:
                cells.append("failed")
                note("%s, %s at %d: %s" % (name, label, n, e))
                failed.append(name)
                shutil.rmtree(d)
                break
            shutil.rmtree(d)
            cell = "%.3f s" % seconds
            if results:
                r = doubling(results[-1], (n, seconds))
                worst = max(worst, r)
                cell += " (×%.2f)" % r
            results.append((n, seconds))
            cells.append(cell)
        cells += [""] * (len(counts) - len(cells))
        print("| %s | `%s` | %s | %s | %s |" % (label, name, " | ".join(cells), "%.2f" % worst if worst else "",
                                               overall(results)), flush=True)
    print()
    # the data size, in MB
    print("| data size (MB) | program | " + " | ".join("%g" % s for s in sizes) + " | worst step | first to last |")
    print("|---|---|" + "---:|" * (len(sizes) + 2))
    for name in ("vesk2lua", "veskpp"):
        prog = binary(name)
        if not prog:
            note("%s is not built: data size skipped" % name)
            continue
        results, cells, worst = [], [], 0.0
        for s in sizes:
            d = os.path.join(work, "scale-data-%d" % s)
            os.makedirs(d, exist_ok=True)
            if name == "vesk2lua":
                gen("conv", "--size", str(s), "--seed", str(SEED), "-o", os.path.join(d, "conv.vsk"))
                cmd, cwd = [prog, "conv.vsk"], d
            else:
                os.makedirs(os.path.join(d, "vesk"), exist_ok=True)
                with open(os.path.join(d, "vesk", "main.vsk"), "w") as f:
                    subprocess.run([sys.executable, GEN, "pp", "--size", str(s), "--seed", str(SEED),
                                    "--dir", d, "--main", "-"], stdout=f, check=True)
                cmd, cwd = [prog, "-Iinc/a", "-Iinc/b", "-Iinc/c", "-Iinc/d", "main.vsk"], os.path.join(d, "vesk")
            try:
                seconds = best_time(cmd, args.runs, cwd)
            except Failure as e:
                cells.append("failed")
                note("%s at %g MB: %s" % (name, s, e))
                failed.append(name)
                shutil.rmtree(d)
                break
            shutil.rmtree(d)
            cell = "%.2f s" % seconds
            if results:
                r = doubling(results[-1], (s, seconds))
                worst = max(worst, r)
                cell += " (×%.2f)" % r
            results.append((s, seconds))
            cells.append(cell)
        cells += [""] * (len(sizes) - len(cells))
        print("| data | `%s` | %s | %s | %s |" % (name, " | ".join(cells), "%.2f" % worst if worst else "",
                                                 overall(results)), flush=True)
    print()
    print("(×r: the time ratio per doubling of the input, from the column before; worst step: the largest")
    print("of these; first to last: the ratio per doubling between the first and the last column)")
    print(flush=True)
    return failed


def machine():
    """The machine, the load on it and the sources measured, for the record."""
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = "%.1f" % os.getloadavg()[0] if hasattr(os, "getloadavg") else "?"
    rev = subprocess.run(["git", "-C", HERE, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
    src = (", checkout at commit " + rev.stdout.strip()) if rev.returncode == 0 and rev.stdout.strip() else ""
    return "Machine: %s, %d CPUs, load average %s at the start%s." % (cpu, os.cpu_count() or 0, load, src)


def main():
    p = argparse.ArgumentParser(prog="run.sh", description="Speed and memory of veskpp and vesk2lua.")
    p.add_argument("--tiny", action="store_true", help="a few hundred KB, just to prove that it runs")
    p.add_argument("--size", type=float, help="MB of each input for the speed table (default 50)")
    p.add_argument("--runs", type=int, help="runs of each program (default 5; 3 with --tiny)")
    p.add_argument("--stream", type=float, help="MB piped through each program for the memory check (default 1000)")
    p.add_argument("--no-memory", action="store_true", help="skip the memory check")
    p.add_argument("--scaling", action="store_true", help="print the scaling tables instead")
    p.add_argument("--shapes", action="store_true", help="only the table of input shapes")
    p.add_argument("--no-shapes", action="store_true", help="skip the table of input shapes")
    p.add_argument("--per-run", action="store_true",
                   help="only the cost of one run on each of many small files (--files N, default 2000)")
    p.add_argument("--files", type=int, default=2000, help="small files of the per-run table")
    p.add_argument("--profile", action="store_true",
                   help="only a callgrind profile of each program on the chain input (default 3 MB)")
    p.add_argument("--top", type=int, default=25, help="functions shown in a profile")
    p.add_argument("--instructions", action="store_true",
                   help="only the instructions per byte of each shape (valgrind; default 3 MB each)")
    p.add_argument("--checks", metavar="DIR",
                   help="only what the checks cost: vesk2lua against DIR/vesk2lua, built with -DVESK_VALUE_CHECKS=OFF"
                        " (default 20 MB a shape, 31 rounds)")
    p.add_argument("--max", type=int, default=10 ** 6, help="largest count of the scaling series")
    p.add_argument("--max-mb", type=float, default=1000, help="largest data size of the scaling series")
    p.add_argument("--keep", action="store_true", help="keep the generated files")
    args = p.parse_args()
    global TINY
    TINY = args.tiny
    if args.tiny:
        args.size = args.size or 0.3
        args.stream = args.stream or 2
        args.runs = args.runs or 3
        args.max = min(args.max, 4 * 10 ** 4)
        args.max_mb = min(args.max_mb, 2)
    args.size = args.size or (3 if args.instructions or args.profile else 20 if args.checks else 50)
    args.stream = args.stream or 1000
    args.runs = args.runs or (3 if args.per_run else 31 if args.checks else 5)

    # A run stopped with SIGTERM or SIGINT still removes its files.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix="vesk-bench.", dir=os.environ.get("VESK_BENCH_TMP"))
    try:
        print("# vesk benchmark (%s)" % " ".join(["run.sh"] + sys.argv[1:]))
        print()
        print(machine())
        print()
        if TINY:
            print("**Tiny run: it proves that the benchmark runs, and its figures mean nothing (inputs of a few")
            print("hundred KB, a few rounds). Only a full run (`bench/run.sh`) compares them with the targets.**")
            print()
        if args.scaling:
            failed = scaling(args, work)
        elif args.per_run:
            failed = per_run(args, work)
        elif args.profile:
            failed = profile(args, work)
        elif args.instructions:
            failed = instructions(args, work)
        elif args.shapes:
            failed = shapes(args, work)
        elif args.checks:
            failed = checks(args, work)
        else:
            failed = compare(args, work)
            if not args.no_shapes:
                failed += shapes(args, work)
            if not args.no_memory:
                failed += memory(args, work)
    finally:
        if args.keep:
            note("generated files kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("FAILED: " + ", ".join(sorted(set(failed))))
        sys.exit(1)


if __name__ == "__main__":
    main()
