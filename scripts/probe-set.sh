#!/usr/bin/env bash
# Makes the seeded set of real images (scripts/probe_set.py) and runs the
# size probe over it and over strings no image made (scripts/probe_eval.py).
#
#   scripts/probe-set.sh ABIC [COUNT] [SEED] [--safety-only]
#
# The test suite runs a few images with --safety-only (no confident wrong
# answer); make bench runs the whole set of 100 and prints the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
abic="$1"
count="${2:-100}"
seed="${3:-2026}"
mode="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 scripts/probe_set.py --abic "$abic" --out "$work" --count "$count" --seed "$seed" > "$work/made.log"
damaged=$(( count * 2 / 5 ))
/usr/bin/python3 scripts/probe_eval.py --abic "$abic" --set "$work" --jobs "${KOVA_PROBE_JOBS:-4}" \
  --damaged "$damaged" --seed "$seed" $mode
