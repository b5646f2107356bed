#!/usr/bin/env bash
# Two builds of the fast paths in one process (bench/ab/Bench_AB.cpp): A
# and B are each a git revision or a folder holding Abic_Fast_Encode.cpp
# and Abic_Fast_Decode.cpp (and, where they differ, the Abic_Fast_*.h
# headers, found before Common/'s). By default both are built for the
# 32-bit Windows module and run under Wine; --host builds them natively.
# The rest of the codec comes from the windows (or release) build, which
# must exist. Run it both ways round (A B, then B A): a side's code
# placement alone moves it by up to 3 per cent.
#
#   scripts/bench_ab.sh [--host] [--cpu N] [--rounds N] [--only NAME] A B
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
host=0 cpu="" rounds=30 only=""
while [ $# -gt 2 ]; do
  case $1 in
    --host) host=1; shift ;;
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "bench_ab.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: bench_ab.sh [--host] [--cpu N] [--rounds N] [--only NAME] A B" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kova-bench-ab.XXXXXX")
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && [ "$host" = 0 ] && { wineserver -k >/dev/null 2>&1 || true; }
  rm -rf "$work"
}
trap cleanup EXIT

sources() {  # sources SIDE A_OR_B: the side's files into $work/SIDE
  mkdir -p "$work/$1"
  if [ -d "$2" ]; then
    cp "$2"/Abic_Fast_* "$work/$1/"
  else
    for f in Abic_Fast_Encode.cpp Abic_Fast_Decode.cpp Abic_Fast_Bits.h Abic_Fast_Model.h; do
      git show "$2:Common/$f" > "$work/$1/$f"
    done
  fi
}
sources A "$1"
sources B "$2"

if [ "$host" = 1 ]; then
  build=build/release
  cxx=(g++ -O3 -DNDEBUG -std=c++17 -Wall -Wextra -Werror -I"$root/platform/global_memory/include")
  objects=$build/Common/CMakeFiles/abic_core.dir
  ext=o
  libs=(-L"$build/platform/kernel" -L"$build/platform/global_memory" -lKovatkrnu -lkova_global_memory
        -Wl,-rpath,"$root/$build/platform/kernel:$root/$build/platform/global_memory")
  program=$work/bench_ab
else
  build=build/windows
  cxx=(i686-w64-mingw32-g++-posix -O3 -DNDEBUG -std=c++17 -Wall -Wextra -Werror -fstack-protector-strong)
  objects=$build/Common/CMakeFiles/abic_core.dir
  ext=obj
  libs=("$build/platform/kernel/libKovatkrnu.dll.a" -static)
  program=$work/bench_ab.exe
fi
[ -f "$objects/Abic_Codec.cpp.$ext" ] || { echo "bench_ab.sh: build $build first" >&2; exit 1; }
cxx+=(-I"$root/Common" -I"$root/include" -I"$root/kernel" -I"$root/platform/kernel/include" -I"$root/bench")
pids=()
for side in A B; do
  "${cxx[@]}" -c -Dabic_encode_line_fast=enc_$side -Dabic_decode_raster_fast=unused_dec_$side \
    "$work/$side/Abic_Fast_Encode.cpp" -o "$work/enc_$side.o" & pids+=($!)
  "${cxx[@]}" -c -Dabic_decode_raster_fast=dec_$side -Dabic_encode_line_fast=unused_enc_$side \
    "$work/$side/Abic_Fast_Decode.cpp" -o "$work/dec_$side.o" & pids+=($!)
done
"${cxx[@]}" -c bench/ab/Bench_AB.cpp -o "$work/ab.o" & pids+=($!)
"${cxx[@]}" -c bench/Bench_Images.cpp -o "$work/images.o" & pids+=($!)
for pid in "${pids[@]}"; do
  wait "$pid" || { echo "bench_ab.sh: a compile failed" >&2; exit 1; }
done
"${cxx[@]}" -o "$program" "$work"/ab.o "$work"/images.o "$work"/enc_?.o "$work"/dec_?.o \
  "$objects"/Qcoder.cpp.$ext "$objects"/Abic_Codec.cpp.$ext "$objects"/Abic_Fast_Planes.cpp.$ext \
  "$objects"/Abic_Fast_Encode.cpp.$ext "$objects"/Abic_Fast_Decode.cpp.$ext "${libs[@]}"

pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")
if [ "$host" = 1 ]; then
  "${pin[@]}" "$program" testdata "$rounds" "$only"
else
  cp "$build/bin/Kovatkrnu.dll" "$work/"
  export WINEPREFIX="$work/wine" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot --init >/dev/null 2>&1 && wineserver -w
  wineserver -p && wineboot >/dev/null 2>&1
  "${pin[@]}" wine "$program" "$(winepath -w "$root/testdata")" "$rounds" "$only"
fi
