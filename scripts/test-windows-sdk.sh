#!/usr/bin/env bash
# The Windows SDK's test, on the zip alone, unpacked into a temporary folder:
#  - it holds exactly the files a host developer is promised, under a name
#    carrying the project's version (project() in CMakeLists.txt);
#  - both DLLs carry a version resource of that version;
#  - the headers compile for a Windows host, as C99, C11 and C++17, with
#    nothing but each other;
#  - the MSVC import library binds each decorated name to the DLL's plain
#    export;
#  - the example host, built with MinGW against the headers and
#    libKovafabiu.dll.a, and again linked by lld against Kovafabiu.lib,
#    imports the plain names and, run under Wine beside the zip's DLLs,
#    codes the eight CCITT pages and the grey photo (or a page of its
#    own) and a grey image of its own both ways, with the codec functions
#    and with fltSave/fltLoad through the stand-in kernel, and gets each
#    back.
# Usage: scripts/test-windows-sdk.sh ZIP
set -euo pipefail
zip=$(cd "$(dirname "${1:?usage: $0 ZIP}")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
testdata=${KOVA_TESTDATA_DIR:-$root/testdata}
cc=${MINGW_CC:-i686-w64-mingw32-gcc}
cxx=${MINGW_CXX:-i686-w64-mingw32-g++}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
python=/usr/bin/python3
failures=0
fail() {
  echo "test-windows-sdk: $*" >&2
  failures=$((failures + 1))
}
first_tool() {
  for t in "$@"; do command -v "$t" && return 0; done
  echo "test-windows-sdk: none of $* found (Debian package llvm-14)" >&2
  return 1
}
readobj=$(first_tool llvm-readobj llvm-readobj-16 llvm-readobj-15 llvm-readobj-14)

version=$(sed -n 's/^project(Kovafabiu VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=kovafabiu-$version-win32
[ "$(basename "$zip")" = "$name.zip" ] || fail "$(basename "$zip") is not named $name.zip"

work=$(mktemp -d "${TMPDIR:-/tmp}/kova-sdk.XXXXXX")
export WINEPREFIX="$work/wine" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  [ -d "$WINEPREFIX" ] && { wineserver -k >/dev/null 2>&1 || true; }
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && cmake -E tar xf "$zip")
sdk=$work/$name
[ -d "$sdk" ] || { fail "the zip has no folder $name"; exit 1; }

want_files="README.txt bin/Kovafabiu.dll bin/Kovatkrnu.dll example/abic_host.c
include/Abic_Filter.h include/Kernel_Records.h include/Kernel_Services.h include/Kova_ABIC.h
lib/Kovafabiu.def lib/Kovafabiu.lib lib/libKovafabiu.dll.a"
got_files=$(cd "$sdk" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
want_files=$(echo $want_files | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$got_files" = "$want_files" ] || fail "the zip holds [$got_files], not [$want_files]"

"$python" "$root/tests/windows/check_version.py" "$version" "$sdk/bin/Kovafabiu.dll" \
  "$sdk/bin/Kovatkrnu.dll" || failures=$((failures + 1))

# Every header of the SDK, alone and together, in C and in C++.
printf '#include <%s>\n' Abic_Filter.h Kernel_Records.h Kernel_Services.h Kova_ABIC.h \
  >"$work/headers.c"
# C99 stands for the compilers without C11's _Static_assert (MSVC's C).
for std in c99 c11; do
  "$cc" -std=$std -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$sdk/include" "$work/headers.c" ||
    fail "the headers do not compile as $std for Windows"
done
"$cxx" -std=c++17 -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$sdk/include" \
  -x c++ "$work/headers.c" || fail "the headers do not compile as C++ for Windows"

# The MSVC import library: each export of the definition, decorated, with
# the name type that strips the decoration to the DLL's plain name.
want_imports=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*@[0-9][0-9]*\)[[:space:]]*$/undecorate _\1/p' \
  "$sdk/lib/Kovafabiu.def" | LC_ALL=C sort)
got_imports=$("$readobj" "$sdk/lib/Kovafabiu.lib" | awk '
  /^Name type:/ { type = $3 }
  /^Symbol: / && $2 !~ /^__imp_/ && type != "" { print type, $2 }
  NF == 0 { type = "" }' | LC_ALL=C sort)
[ -n "$want_imports" ] && [ "$got_imports" = "$want_imports" ] ||
  fail "Kovafabiu.lib binds [$(echo $got_imports)], not [$(echo $want_imports)]"

# The host, with each import library.
hosts=()
(cd "$sdk" && "$cc" -std=c11 -O2 -Wall -Wextra -Werror -pedantic -Iinclude example/abic_host.c \
   -Llib -lKovafabiu -o "$work/host_mingw.exe") && hosts+=(host_mingw.exe) ||
  fail "the host does not build against libKovafabiu.dll.a"
(cd "$sdk" && "$cc" -std=c11 -O2 -Wall -Wextra -Werror -pedantic -Iinclude example/abic_host.c \
   lib/Kovafabiu.lib -fuse-ld=lld -o "$work/host_msvc_lib.exe") && hosts+=(host_msvc_lib.exe) ||
  fail "the host does not link against Kovafabiu.lib with lld"
runnable=()
for host in "${hosts[@]}"; do
  imports=$("$objdump" -p "$work/$host" | awk '
    /^[[:space:]]*DLL Name:/ { on = ($3 == "Kovafabiu.dll"); next }
    on && /Hint\/Ord/ { next }
    on && NF == 0 { on = 0 }
    on { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
  if [ "$imports" = "Kova_DecodeABIC Kova_EncodeABIC fltLoad fltSave " ]; then
    runnable+=("$host")
  else
    fail "$host imports [$imports] from Kovafabiu.dll, not the plain names"
  fi
done
[ ${#runnable[@]} -gt 0 ] || exit 1

cp "$sdk/bin/Kovafabiu.dll" "$sdk/bin/Kovatkrnu.dll" "$work/"
log="$work/wineboot.log"
if ! wineboot --init >"$log" 2>&1 || ! wineserver -w; then
  cat "$log" >&2
  fail "could not make a Wine prefix"
  exit 1
fi
pages=()
for n in 1 2 3 4 5 6 7 8; do pages+=("$(winepath -w "$testdata/ccitt$n.pbm")"); done
pages+=("$(winepath -w "$testdata/sandra.pgm")")
for host in "${runnable[@]}"; do
  echo "== $host under $(wine --version)"
  case $host in
    host_mingw.exe) wine "$work/$host" "${pages[@]}" || fail "$host failed on the test images" ;;
    *) wine "$work/$host" || fail "$host failed on its own page" ;;
  esac
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "test-windows-sdk: $name.zip holds what hosts need, and a host built from it alone works"
