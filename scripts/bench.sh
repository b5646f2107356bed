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
