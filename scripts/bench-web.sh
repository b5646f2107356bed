#!/usr/bin/env bash
# The WebAssembly build of the codec beside the native one, in one run:
# the same timing source (web/bench/Web_Bench.cpp) built natively by the
# bench preset and to WebAssembly run under node, and the page's own
# window.abic calls (one byte per pixel in and out) under node.
#
#   scripts/bench-web.sh [BENCH_BUILD] [WEB_BUILD] [REPS]
set -euo pipefail
cd "$(dirname "$0")/.."
bench_build=${1:-build/bench}
web_build=${2:-build/web}
reps=${3:-7}
native="$bench_build/web/bench/abic_web_bench"
[ -x "$native" ] || { echo "bench-web.sh: $native not built (make bench)" >&2; exit 1; }
bash web/build.sh --bench build/web-bench "$web_build" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$native" testdata "$reps" >"$tmp/native"
node build/web-bench/web-bench.js testdata "$reps" >"$tmp/wasm"
node web/bench/api_bench.js "$web_build" testdata "$reps" >"$tmp/api"
echo "WebAssembly against native, Mpixel/s, medians of $reps runs; node $(node --version), emcc $(emcc --version 2>/dev/null | head -1 | grep -o '[0-9]*\.[0-9]*\.[0-9]*')"
/usr/bin/python3 - "$tmp" <<'PY'
import sys
from pathlib import Path
def rows(name):
    out = {}
    for line in (Path(sys.argv[1]) / name).read_text().splitlines():
        _, image, mpix, enc, dec = line.split()
        out[image] = (float(mpix), float(enc), float(dec))
    return out
native, wasm, api = rows("native"), rows("wasm"), rows("api")
print(f"{'image':<10}{'Mpixel':>7}{'nat-enc':>9}{'nat-dec':>9}{'wasm-enc':>9}{'wasm-dec':>9}"
      f"{'w/n-enc':>8}{'w/n-dec':>8}{'api-enc':>9}{'api-dec':>9}{'a/n-enc':>8}{'a/n-dec':>8}")
for image, (mpix, ne, nd) in native.items():
    _, we, wd = wasm[image]
    _, ae, ad = api[image]
    print(f"{image:<10}{mpix:>7.2f}{ne:>9.0f}{nd:>9.0f}{we:>9.0f}{wd:>9.0f}{we / ne:>8.2f}{wd / nd:>8.2f}"
          f"{ae:>9.0f}{ad:>9.0f}{ae / ne:>8.2f}{ad / nd:>8.2f}")
print("nat: the native library; wasm: the same calls in WebAssembly; api: window.abic's decode and")
print("encode, one byte per pixel in and out. Ratios against native: the goal is at least 0.5.")
PY
