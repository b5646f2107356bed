"""Speed of the Python package's decode against the C call, in one process.

Run by `make bench` (scripts/python-bench.sh). Prints, for each CCITT page,
the median time of Kova_DecodeABIC called from C through ctypes (the shipped
libKovafabiu.so of a release build) and of kovafabiu.decode, and their ratio;
the Python side's allocation during a decode against the result array's size;
and how much faster 4 threads decode 4 pages than one thread decodes them one
after the other.
"""

import argparse
import ctypes
import os
import statistics
import sys
import threading
import time
import tracemalloc
from pathlib import Path

import numpy as np

import kovafabiu


def read_pbm(path):
    fields = path.read_bytes().split(maxsplit=3)
    width, height = int(fields[1]), int(fields[2])
    bits = np.frombuffer(fields[3], np.uint8, (width + 7) // 8 * height)
    return np.unpackbits(bits.reshape(height, -1), axis=1)[:, :width].copy()


class C_Decoder:
    def __init__(self, folder):
        memory = ctypes.CDLL(str(folder / "platform/global_memory/libkova_global_memory.so"), mode=ctypes.RTLD_GLOBAL)
        ctypes.CDLL(str(folder / "platform/kernel/libKovatkrnu.so"), mode=ctypes.RTLD_GLOBAL)
        self.lib = ctypes.CDLL(str(folder / "filter/libKovafabiu.so"))
        self.lib.Kova_DecodeABIC.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p,
                                             ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
        for name in ("GlobalHandle", "GlobalUnlock", "GlobalFree"):
            getattr(memory, name).argtypes = [ctypes.c_void_p]
            getattr(memory, name).restype = ctypes.c_void_p
        self.memory = memory

    def decode(self, coded, width, height):
        raster = ctypes.c_void_p()
        rc = self.lib.Kova_DecodeABIC(coded, len(coded), ctypes.byref(raster), 1, width, height, 1)
        assert rc == 1
        handle = self.memory.GlobalHandle(raster)
        self.memory.GlobalUnlock(handle)
        self.memory.GlobalFree(handle)


def median_seconds(call, reps):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--release", type=Path, default=Path("build/release"))
    parser.add_argument("--testdata", type=Path, default=Path("testdata"))
    parser.add_argument("--reps", type=int, default=21)
    parser.add_argument("--rounds", type=int, default=5, help="times each thread decodes the 4 pages")
    args = parser.parse_args()

    c = C_Decoder(args.release)
    pages = [read_pbm(p) for p in sorted(args.testdata.glob("ccitt*.pbm"))]
    coded = [kovafabiu.encode(p) for p in pages]
    print(f"kovafabiu {kovafabiu.__version__}, {os.cpu_count()} cpus; medians of {args.reps} runs, interleaved")
    print(f"{'page':8} {'C ms':>8} {'Python ms':>10} {'ratio':>7}")
    total_c = total_py = 0.0
    worst = 0.0
    for i, (page, data) in enumerate(zip(pages, coded), 1):
        height, width = page.shape
        assert np.array_equal(kovafabiu.decode(data, width, height), page)
        c_times, py_times = [], []
        for _ in range(args.reps):  # alternating, so that load on the machine hits both alike
            c_times.append(median_seconds(lambda: c.decode(data, width, height), 1))
            py_times.append(median_seconds(lambda: kovafabiu.decode(data, width, height), 1))
        tc, tp = statistics.median(c_times), statistics.median(py_times)
        total_c += tc
        total_py += tp
        worst = max(worst, tp / tc)
        print(f"ccitt{i:<3} {tc * 1e3:8.2f} {tp * 1e3:10.2f} {tp / tc:7.3f}")
    ratio = total_py / total_c
    print(f"{'all':8} {total_c * 1e3:8.2f} {total_py * 1e3:10.2f} {ratio:7.3f}"
          f"   decode/C: {ratio:.3f} over the set ({'within' if ratio <= 1.10 else 'NOT within'} "
          f"10 %), worst page {worst:.3f} ({'within' if worst <= 1.10 else 'NOT within'} 10 %)")

    # What the difference is made of: the C call followed by writing an
    # array of the result's size (numpy's fill), against decode.
    data, (height, width) = coded[1], pages[1].shape
    fill, ours = [], []
    for _ in range(args.reps):
        fill.append(median_seconds(lambda: (c.decode(data, width, height),
                                            np.empty((height, width), np.uint8).fill(1)), 1))
        ours.append(median_seconds(lambda: kovafabiu.decode(data, width, height), 1))
    tf, to = statistics.median(fill), statistics.median(ours)
    print(f"ccitt2: C call then filling a fresh {width}x{height} array {tf * 1e3:.2f} ms, "
          f"decode {to * 1e3:.2f} ms: {to / tf:.3f}")

    # What Python allocates during one decode, against the result array.
    height, width = pages[0].shape
    tracemalloc.start()
    kovafabiu.decode(coded[0], width, height)
    tracemalloc.reset_peak()
    base = tracemalloc.get_traced_memory()[0]
    image = kovafabiu.decode(coded[0], width, height)
    peak = tracemalloc.get_traced_memory()[1] - base
    tracemalloc.stop()
    print(f"allocated on the Python side during a decode: {peak} bytes, "
          f"{peak / image.nbytes:.3f} x the result array ({image.nbytes} bytes); "
          "the codec's packed block (1/8 of it) is unpacked into the array once")

    # Threads: one thread decodes the 4 pages; then 4 threads each decode
    # the same 4 pages, each starting at another one, so that every thread
    # has the same work. Speed-up: 4 x one thread's time over the 4 threads'
    # time. (With one page per thread the slowest page alone bounds it.)
    four = list(zip(coded[:4], pages[:4]))

    def pages_from(first, rounds=args.rounds):
        for _ in range(rounds):
            for k in range(4):
                data, page = four[(first + k) % 4]
                kovafabiu.decode(data, page.shape[1], page.shape[0])

    def four_threads():
        threads = [threading.Thread(target=pages_from, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    serial, parallel = [], []
    for _ in range(max(3, args.reps // 3)):
        serial.append(median_seconds(lambda: pages_from(0), 1))
        parallel.append(median_seconds(four_threads, 1))
    ts, tpar = statistics.median(serial), statistics.median(parallel)
    speedup = 4 * ts / tpar
    print(f"4 pages x {args.rounds}: one thread {ts * 1e3:.1f} ms; 4 threads, each the same work, "
          f"{tpar * 1e3:.1f} ms: {speedup:.2f}x ({'at least' if speedup >= 3 else 'BELOW'} 3x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
