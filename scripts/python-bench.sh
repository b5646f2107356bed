#!/usr/bin/env bash
# The Python package's decode against the C call, and its scaling on threads
# (make bench). Needs the release build and the package (make build).
set -euo pipefail
cd "$(dirname "$0")/.."
python=${KOVA_PYTHON:-/usr/bin/python3}
PYTHONPATH=build/python/lib "$python" -P bench/python_bench.py --release build/release --testdata testdata "$@"
