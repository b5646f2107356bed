#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds a small program
# against it twice, through find_package and through pkg-config, running
# each. Usage: consume.sh BUILD_DIR C_COMPILER "C_FLAGS" "LINK_FLAGS"
set -euo pipefail
build=$1 cc=$2 cflags=${3:-} ldflags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/abic"
"$prefix/bin/abic" --version
test -s "$prefix/share/man/man1/abic.1"

echo "== find_package"
cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/consumer"

echo "== pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir kovafabiu)
# shellcheck disable=SC2046,SC2086
"$cc" $cflags "$here/consumer.c" -o "$work/consumer-pc" $(pkg-config --cflags --libs kovafabiu) \
  -Wl,-rpath,"$libdir" $ldflags
"$work/consumer-pc"
