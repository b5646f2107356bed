#!/usr/bin/python3
"""Runs `abic probe` over a set made by scripts/probe_set.py and tallies it.

    scripts/probe_eval.py --abic build/release/tools/abic --set DIR [--jobs 4] [--damaged N] [--seed S]

Each file is probed by a process of its own (one core each), which gives its
time and its peak memory. Prints one line per file and the figures: exact
size and depth, confident, confident with a wrong size, the slowest file per
size class and the most memory.

With --damaged N it also makes N strings no image made, and their
expectations, in DIR/damaged/ (seeded): random bytes, blank images, coded
files of the set cut short, and coded files with bytes added after them.
None may be called confident with a wrong size; the cut and random ones may
not be called confident at all.

Exit status 1 when a goal is missed: any confident wrong answer, fewer than
97 in 100 exact or 90 in 100 confident, or a file over its time bound (2 s up
to 64 KB, 10 s up to 1 MB). With --safety-only (the test suite's use: a test
times nothing) only a confident wrong answer fails.
"""
import argparse
import concurrent.futures
import os
import random
import re
import resource
import subprocess
import sys
import time

LINE = re.compile(r"--size (\d+)x(\d+) --depth (\d+), (confident|unsure) \(([\d.]+)\)")


def probe(abic, path):
    started = time.monotonic()
    child = subprocess.Popen([abic, "probe", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read().decode("utf-8", "replace")
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    m = LINE.search(out)
    answer = None
    if m:
        answer = (int(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(4) == "confident", float(m.group(5)))
    return answer, seconds, usage.ru_maxrss / 1024.0, out.strip()


def read_set(folder):
    rows = []
    with open(os.path.join(folder, "set.tsv")) as f:
        for line in f:
            name, w, h, d, size, what = line.rstrip("\n").split("\t")
            rows.append({"name": name, "want": (int(w), int(h), int(d)), "bytes": int(size), "what": what,
                         "path": os.path.join(folder, name + ".abic"), "rule": "exact"})
    return rows


def make_damaged(abic, folder, rows, count, seed):
    """Strings no image made (rule 'never'), and padded ones (rule 'right-or-unsure')."""
    rng = random.Random(seed)
    out = os.path.join(folder, "damaged")
    os.makedirs(out, exist_ok=True)
    made = []
    coded = [r for r in rows if r["bytes"] >= 64]
    for i in range(count):
        kind = ["noise", "blank", "cut", "padded"][i % 4]
        name = f"{kind}{i:03d}"
        path = os.path.join(out, name + ".abic")
        want, rule, what = None, "never", kind
        if kind == "noise":
            size = rng.choice([rng.randint(2, 300), rng.randint(300, 65536), rng.randint(65536, 1 << 20)])
            data = rng.randbytes(size)
            what = f"{size} random bytes"
        elif kind == "blank":
            w, h = rng.randint(3, 10000), rng.randint(1, 3000)
            img = os.path.join(out, name + ".pbm")
            with open(img, "wb") as f:
                f.write(b"P4\n%d %d\n" % (w, h) + bytes(((w + 7) // 8) * h))
            subprocess.run([abic, "encode", "-q", "-f", img, "-o", path], check=True)
            os.remove(img)
            with open(path, "rb") as f:
                data = f.read()
            what = f"blank {w}x{h}"
        else:
            src = rng.choice(coded)
            with open(src["path"], "rb") as f:
                data = f.read()
            if kind == "cut":
                cut = rng.choice([1, 2, 3, rng.randint(4, 64), rng.randint(1, len(data) // 2)])
                data = data[:len(data) - cut]
                what = f"{src['name']} cut by {cut}"
            else:
                extra = rng.choice([1, 2, rng.randint(3, 64), rng.randint(64, 5000)])
                tail = rng.choice([bytes(extra), rng.randbytes(extra), b"\xff" * extra])
                data = data + tail
                want, rule = src["want"], "right-or-unsure"
                what = f"{src['name']} with {extra} bytes added"
        with open(path, "wb") as f:
            f.write(data)
        made.append({"name": name, "want": want, "bytes": len(data), "what": what, "path": path, "rule": rule})
    return made


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--abic", required=True)
    parser.add_argument("--set", required=True)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--damaged", type=int, default=0)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--safety-only", action="store_true")
    args = parser.parse_args()
    rows = read_set(args.set)
    damaged = make_damaged(args.abic, args.set, rows, args.damaged, args.seed) if args.damaged else []
    everything = rows + damaged
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda r: probe(args.abic, r["path"]), everything))
    exact = confident = confident_wrong = 0
    slow = []
    worst = {"64K": 0.0, "1M": 0.0, "more": 0.0}
    memory = 0.0
    bad_damaged = 0
    for r, (answer, seconds, rss, text) in zip(everything, results):
        memory = max(memory, rss)
        cls = "64K" if r["bytes"] <= 65536 else "1M" if r["bytes"] <= 1 << 20 else "more"
        worst[cls] = max(worst[cls], seconds)
        bound = 2 if cls == "64K" else 10 if cls == "1M" else None
        if bound and seconds > bound:
            slow.append(r["name"])
        got = answer[:3] if answer else None
        sure = bool(answer and answer[3])
        right = got == r["want"]
        if r["rule"] == "exact":
            exact += right
            confident += sure and right
            confident_wrong += sure and not right
            mark = "exact" if right else "WRONG"
        elif r["rule"] == "never":
            mark = "ok" if not sure else "CONFIDENT"
            bad_damaged += sure
        else:
            mark = "ok" if (right or not sure) else "CONFIDENT-WRONG"
            bad_damaged += sure and not right
        want = "x".join(map(str, r["want"])) if r["want"] else "-"
        print(f"{r['name']}\t{want}\t{r['bytes']}\t{seconds:.2f}s\t{rss:.0f}MB\t{mark}\t{text.split(': ', 1)[-1]}\t{r['what']}")
    n = len(rows)
    print(f"\nset: {n} images; exact {exact}/{n}; confident and right {confident}/{n}; "
          f"confident and wrong {confident_wrong}")
    if damaged:
        print(f"damaged: {len(damaged)} strings; confident where it must not be: {bad_damaged}")
    print(f"slowest: {worst['64K']:.2f} s up to 64 KB, {worst['1M']:.2f} s up to 1 MB, "
          f"{worst['more']:.2f} s above; most memory {memory:.0f} MB; over the time bound: {len(slow)}")
    if args.safety_only:
        return 1 if confident_wrong or bad_damaged else 0
    missed = (confident_wrong or bad_damaged or slow or exact * 100 < 97 * n or confident * 100 < 90 * n)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
