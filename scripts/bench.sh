#!/usr/bin/env bash
# Runs the codec benchmark of a bench build (make bench): our encode and
# decode against JBIG-KIT and libtiff's Group 4, measured in one process,
# medians of several runs. Extra arguments go to the benchmark
# (--reps N, --min-ms M, --only NAME, --fastest).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
shift || true
bench="$build/bench/abic_bench"
if [ ! -x "$bench" ]; then
  echo "bench.sh: $bench not built (cmake --preset bench && cmake --build --preset bench)" >&2
  exit 1
fi
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cpus, $(uname -sr)"
echo "compiler: $(c++ --version | head -1)"
"$bench" --testdata testdata "$@"
# The size probe over the seeded set of 100 real images and 40 strings no
# image made: exact, confident, confident and wrong, time and memory.
if [ -x "$build/tools/abic" ] && command -v gs > /dev/null && command -v groff > /dev/null; then
  echo
  echo "size probe (scripts/probe-set.sh, seed 2026, one core per file):"
  bash scripts/probe-set.sh "$build/tools/abic" 100 2026 | tail -4 || true
fi
