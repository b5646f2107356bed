#!/usr/bin/env bash
# Builds the web page into a static folder (default build/web): the page,
# its scripts and styles, and the codec compiled to WebAssembly from the
# module's own sources with Debian's emscripten. Nothing in the folder is
# fetched from anywhere else.
#
#   web/build.sh [OUT]
#   web/build.sh --bench OUT   also builds the benchmark's WebAssembly half
#                              (web/bench/Web_Bench.cpp) into OUT, for node
set -euo pipefail
cd "$(dirname "$0")/.."
bench_out=""
if [ "${1:-}" = "--bench" ]; then
  bench_out=${2:?web/build.sh --bench OUT}
  shift 2
fi
out=${1:-build/web}
objects=build/web-objects

# Debian's emcc runs JavaScript tools (acorn among them) that it finds only
# through NODE_PATH, in the folder of Debian's node packages.
for dir in /usr/share/nodejs /usr/lib/nodejs; do
  if [ -d "$dir/acorn" ]; then
    export NODE_PATH="$dir${NODE_PATH:+:$NODE_PATH}"
    break
  fi
done
command -v emcc >/dev/null || { echo "web/build.sh: emcc missing (apt-get install emscripten)" >&2; exit 1; }
# emcc is a Python program; Debian's python3 is the one it is packaged for.
export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}

# The codec, the size probe, and the stand-ins for the toolkit kernel's
# tracked memory and Windows global memory, as the native module has them.
sources=(Common/*.cpp probe/*.cpp
  platform/kernel/Kernel_Memory.cpp platform/kernel/Kernel_Call_Log.cpp
  platform/kernel/Kernel_Faults.cpp platform/global_memory/Global_Memory.cpp
  web/src/Abic_Web.cpp)
includes=(-Iinclude -Ikernel -ICommon -Iprobe -Iplatform/kernel -Iplatform/kernel/include
  -Iplatform/global_memory/include)
cflags=(-std=c++17 -O3 -DNDEBUG -Wall -Wextra -Werror)

mkdir -p "$objects" "$out"
objs=()
pids=()
for src in "${sources[@]}"; do
  obj="$objects/$(echo "${src%.cpp}" | tr / _).o"
  objs+=("$obj")
  if [ ! -e "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find include kernel Common probe platform web/src -name '*.h' -newer "$obj" -print -quit)" ]; then
    emcc "${cflags[@]}" "${includes[@]}" -c "$src" -o "$obj" &
    pids+=($!)
  fi
  # At most four compilers at a time.
  if [ ${#pids[@]} -ge 4 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for p in "${pids[@]}"; do wait "$p"; done

exports='["_malloc","_free","_abic_web_decode","_abic_web_encode","_abic_web_release","_abic_web_probe","_Kova_DecodeABIC","_Kova_EncodeABIC"]'
emcc -O3 "${objs[@]}" -o "$out/abic-wasm.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createAbicModule \
  -sENVIRONMENT=web,worker,node \
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648 \
  -sFILESYSTEM=0 -sEXIT_RUNTIME=0 \
  -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS='["HEAPU8","HEAP32","HEAPF64"]'

cp web/page/* "$out/"

if [ -n "$bench_out" ]; then
  mkdir -p "$bench_out"
  codec_objs=()
  for o in "${objs[@]}"; do
    case $o in *web_src_*) ;; *) codec_objs+=("$o") ;; esac
  done
  # The same source as the native benchmark, reading the test images from
  # the disk through node; the wasm is held in the script itself.
  emcc "${cflags[@]}" "${includes[@]}" -Ibench web/bench/Web_Bench.cpp bench/Bench_Images.cpp \
    "${codec_objs[@]}" -o "$bench_out/web-bench.js" \
    -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648 \
    -sSINGLE_FILE=1 -sEXIT_RUNTIME=1
  echo "benchmark in $bench_out/web-bench.js"
fi
echo "web page in $out/ ($(du -sk "$out" | cut -f1) KiB)"
