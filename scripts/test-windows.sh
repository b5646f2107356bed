#!/usr/bin/env bash
# The Windows module's tests: first the check of the binaries' export and
# import tables, then the Windows test program under Wine, in a Wine prefix
# made for this run in a temporary folder and removed afterwards, so that
# nothing depends on the state of the machine.
# Usage: scripts/test-windows.sh BUILD_DIR   (the build of the windows preset)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/bin"

bash "$root/tests/windows/check_binaries.sh" "$bin"

testdata=$(sed -n 's/^KOVA_TESTDATA_DIR:PATH=//p' "$build/CMakeCache.txt")
testdata=${testdata:-$root/testdata}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/kova-wine.XXXXXX")
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

log="$prefix/wineboot.log"
if ! wineboot --init >"$log" 2>&1 || ! wineserver -w; then
  cat "$log" >&2
  echo "test-windows: could not make a Wine prefix" >&2
  exit 1
fi

echo "== windows_tests.exe under $(wine --version)"
wine "$bin/windows_tests.exe" "$(winepath -w "$testdata")"

echo "== fast_path_tests.exe (the 32-bit fast paths against the plain ones)"
wine "$bin/fast_path_tests.exe" "$(winepath -w "$testdata")"
