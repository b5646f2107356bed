#!/usr/bin/env bash
# Runs the codec benchmark of a bench build (make bench): our encode and
# decode against JBIG-KIT and libtiff's Group 4, measured in one process,
# medians of several runs. Extra arguments go to the benchmark
# (--reps N, --min-ms M, --only NAME, --fastest).
#
# Then, where the 32-bit Windows build's benchmark exists (WINDOWS_BUILD,
# default build/windows; make bench builds it) and Wine is installed, our
# codec's figures in that build against this build's, the two programs run
# in turn under a throwaway Wine prefix (scripts/bench_pair.py; BENCH32_ROUNDS
# rounds, default 4). BENCH32=0 skips that part.
#
# A second comparison (BENCH32_FRESH=0 skips it) gives the host build's C
# library the 32-bit process's lot: glibc keeps a freed result block and
# hands it back warm, while Wine 8's heap maps any block over about 92 KB
# afresh (92 000 bytes kept, 96 000 mapped), so each 32-bit call faults in
# its result block's pages (a page's block is 513 216 bytes). With
# MALLOC_MMAP_THRESHOLD_=94208 the host build pays the same, and the ratio
# is the code's own.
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

bench32="${WINDOWS_BUILD:-build/windows}/bin/abic_bench.exe"
if [ "${BENCH32:-1}" = 0 ]; then
  exit 0
fi
if [ ! -f "$bench32" ] || ! command -v wine >/dev/null; then
  echo "bench.sh: $bench32 or wine missing, no 32-bit figures (make windows builds it)" >&2
  exit 0
fi
only=()
for ((i = 1; i <= $#; i++)); do
  if [ "${!i}" = --only ]; then
    j=$((i + 1))
    only=(--only "${!j}")
  fi
done
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kova-bench-wine.XXXXXX")
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
wineboot --init >/dev/null 2>&1 && wineserver -w
# One server and its services for the whole comparison: otherwise each
# program run starts them again, on the core it is pinned to, while its
# first images are timed (a fifth of that core in the first second).
wineserver -p && wineboot >/dev/null 2>&1
echo
echo "32-bit Windows module ($bench32, $(i686-w64-mingw32-g++-posix --version 2>/dev/null | head -1))"
echo "under $(wine --version) against this build: ratio 32-bit / 64-bit"
/usr/bin/python3 scripts/bench_pair.py --names 64,32 --rounds "${BENCH32_ROUNDS:-4}" \
  "${only[@]}" "$bench" "$bench32"
if [ "${BENCH32_FRESH:-1}" != 0 ]; then
  echo
  echo "the same, the 64-bit build given fresh pages for each large block as Wine's heap gives"
  echo "the 32-bit one (64f: MALLOC_MMAP_THRESHOLD_=94208)"
  /usr/bin/python3 scripts/bench_pair.py --names 64f,32 --rounds "${BENCH32_ROUNDS:-4}" \
    --a-env MALLOC_MMAP_THRESHOLD_=94208 "${only[@]}" "$bench" "$bench32"
fi
