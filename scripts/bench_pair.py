#!/usr/bin/python3
"""Sets two builds of the benchmark side by side: our codec's encode and
decode only (abic_bench --ours-tsv), the two programs run in turn (A B,
B A, A B, ...), several rounds, each image's fastest time kept on each side, so that load on the
machine hits both alike. Prints Mpixel/s of each and the ratio B/A.

    bench_pair.py [--rounds N] [--reps N] [--only NAME] [--cpu N]
                  [--testdata DIR] [--a-env VAR=VALUE ...] A B

A and B are abic_bench programs; one ending in .exe runs under Wine (with
the WINEPREFIX of the environment; scripts/bench.sh makes a throwaway one).
scripts/bench.sh uses it with the host build as A and the 32-bit Windows
build as B; two builds of either kind can be compared the same way.
--a-env sets a variable for A's runs only (bench.sh uses it to make the C
library hand the host build fresh pages for each large block, as Wine's
heap does for the 32-bit one).
"""
import argparse
import os
import subprocess
import sys


def command(program, testdata, args):
    if program.endswith(".exe"):
        wine_testdata = subprocess.run(["winepath", "-w", testdata], check=True,
                                       capture_output=True, text=True).stdout.strip()
        return ["wine", program, "--testdata", wine_testdata] + args
    return [program, "--testdata", testdata] + args


def run(cmd, cpu, env=None):
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    out = subprocess.run(cmd, check=True, capture_output=True, text=True,
                         env=env).stdout
    rows = {}
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) == 4:
            rows[fields[0]] = (float(fields[1]), float(fields[2]), float(fields[3]))
    if not rows:
        sys.exit("bench_pair: no figures from " + " ".join(cmd))
    return rows


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rounds", type=int, default=4)
    p.add_argument("--reps", type=int, default=7)
    p.add_argument("--only", default="")
    p.add_argument("--cpu", type=int)
    p.add_argument("--testdata", default="testdata")
    p.add_argument("--names", default="A,B", help="column names for A and B")
    p.add_argument("--a-env", action="append", default=[], metavar="VAR=VALUE",
                   help="set for A's runs only")
    p.add_argument("a")
    p.add_argument("b")
    o = p.parse_args()
    args = ["--ours-tsv", "--fastest", "--reps", str(o.reps)]
    if o.only:
        args += ["--only", o.only]
    cmds = [command(x, os.path.abspath(o.testdata), args) for x in (o.a, o.b)]
    env_a = dict(os.environ)
    for pair in o.a_env:
        name, sep, value = pair.partition("=")
        if not sep or not name:
            sys.exit("bench_pair: --a-env wants VAR=VALUE, not " + pair)
        env_a[name] = value
    envs = [env_a, None]
    best = [{}, {}]
    order = []
    for r in range(o.rounds):
        # A B, then B A: whichever runs second in a round is not always
        # the same one.
        for side in ((0, 1) if r % 2 == 0 else (1, 0)):
            for name, (mpix, enc, dec) in run(cmds[side], o.cpu, envs[side]).items():
                if name not in order:
                    order.append(name)
                old = best[side].get(name, (mpix, enc, dec))
                best[side][name] = (mpix, min(old[1], enc), min(old[2], dec))
    na, nb = o.names.split(",")
    print("Mpixel/s, fastest of %d rounds x %d runs, %s and %s run in turn" %
          (o.rounds, o.reps, na, nb))
    print("%-9s %9s %9s %7s %9s %9s %7s" % ("image", na + "-enc", nb + "-enc", "enc",
                                              na + "-dec", nb + "-dec", "dec"))
    for name in order:
        if name not in best[0] or name not in best[1]:
            continue
        mpix, ea, da = best[0][name]
        _, eb, db = best[1][name]
        print("%-9s %9.1f %9.1f %7.3f %9.1f %9.1f %7.3f" %
              (name, mpix / ea, mpix / eb, ea / eb, mpix / da, mpix / db, da / db))


if __name__ == "__main__":
    main()
