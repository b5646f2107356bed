#!/usr/bin/env bash
# Checks the Debian packages that scripts/build-package.sh made (make test
# runs it after make package):
# - lintian on the source and binary packages finds no error (every tag it
#   reports is printed; debian/source/lintian-overrides would say why one
#   is let off);
# - the packages are at the project's version, dpkg-shlibdeps gave the tool
#   and the library their dependencies, and apt could install all three
#   here (a simulated install: every dependency resolves);
# - unpacked into a throwaway root (dpkg-deb -x; the library path set to the
#   root's library folder), every binary is hardened, the installed abic
#   converts a CCITT page and gets the same pixels back, and the consumer
#   program builds against the installed -dev files through find_package
#   and through pkg-config, and runs on the installed libraries alone.
# Usage: test-package.sh [PACKAGE_DIR]   (build/package by default)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/package}
version=$(sed -n 's/^project(Kovafabiu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
changes="$out/kovafabiu_${version}_${arch}.changes"
packages=(libkovafabiu1 abic libkovafabiu-dev)
debs=()
for p in "${packages[@]}"; do debs+=("$out/${p}_${version}_${arch}.deb"); done
for f in "$changes" "${debs[@]}"; do
  [ -f "$f" ] || { echo "test-package.sh: $f missing (make package)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-package.sh: $*" >&2; exit 1; }

echo "== lintian"
# Informational tags too, so that what is left is visible; only an error fails.
lintian_rc=0
lintian --info --display-info --pedantic --fail-on error "$changes" >"$work/lintian.log" 2>&1 || lintian_rc=$?
grep -v '^running with root privileges' "$work/lintian.log" || echo "(no tags)"
[ $lintian_rc -eq 0 ] || fail "lintian reports errors"

echo "== versions and dependencies"
for deb in "${debs[@]}"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not at version $version"
done
abic_depends=$(dpkg-deb -f "${debs[1]}" Depends)
lib_depends=$(dpkg-deb -f "${debs[0]}" Depends)
echo "abic: $abic_depends"
echo "libkovafabiu1: $lib_depends"
for want in "libkovafabiu1 (>= " libpng libtiff libstdc++6 libc6; do
  [[ $abic_depends == *"$want"* ]] || fail "abic's dependencies lack $want"
done
[[ $lib_depends == *"libc6 (>= "* && $lib_depends == *libstdc++6* ]] \
  || fail "libkovafabiu1's dependencies were not found by dpkg-shlibdeps"
apt-get install --simulate --no-install-recommends "${debs[@]/#/./}" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "the packages cannot be installed here"; }

echo "== unpacked into a throwaway root"
root="$work/root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
libdir="$root/usr/lib/$multiarch"
for lib in libKovafabiu libKovatkrnu libkova_global_memory libKovaprobe; do
  soname=$(readelf -d "$libdir/$lib.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "$lib.so.${version%%.*}" ] || fail "$lib has soname '$soname'"
  for link in "$soname" "$lib.so"; do
    [ -L "$libdir/$link" ] || fail "$libdir/$link, a link to $lib, is missing"
  done
done
bash scripts/check-hardening.sh "$root"
export LD_LIBRARY_PATH="$libdir"

# Every library of ours that a program loads must come from the root.
from_root() {
  local stray
  stray=$(ldd "$1" | awk '/[Kk]ova/ && $3 !~ "^'"$root"'/" { print $1 " => " $3 }')
  [ -z "$stray" ] || fail "$1 loads $stray"
}

echo "== the installed abic"
abic="$root/usr/bin/abic"
from_root "$abic"
"$abic" --version | grep -qw "$version" || fail "abic --version does not say $version"
zcat "$root/usr/share/man/man1/abic.1.gz" | grep -q '^\.TH ABIC' || fail "no man page"
page=testdata/ccitt1.pbm
[ -f "$page" ] || fail "$page missing (scripts/fetch-testdata.sh)"
"$abic" encode "$page" -o "$work/page.abic"
"$abic" decode "$work/page.abic" --size 1728x2376 -o "$work/back.pbm"
cmp <(pnmtoplainpnm "$page") <(pnmtoplainpnm "$work/back.pbm") \
  || fail "the page decoded by the installed abic differs"
echo "ccitt1: $(stat -c %s "$page") bytes as PBM, $(stat -c %s "$work/page.abic") as ABIC, decoded back the same"

echo "== the consumer against the -dev package: find_package"
consumer=tests/tool/package_consumer
cmake -S "$consumer" -B "$work/consumer" -DKovafabiu_DIR="$libdir/cmake/Kovafabiu" >/dev/null
cmake --build "$work/consumer" >/dev/null
from_root "$work/consumer/consumer"
"$work/consumer/consumer"

echo "== the consumer against the -dev package: pkg-config"
export PKG_CONFIG_LIBDIR="$libdir/pkgconfig"
[ "$(pkg-config --modversion kovafabiu)" = "$version" ] || fail "kovafabiu.pc is not at $version"
# shellcheck disable=SC2046
cc "$consumer/consumer.c" -o "$work/consumer-pc" $(pkg-config --cflags --libs kovafabiu)
from_root "$work/consumer-pc"
"$work/consumer-pc"
echo "test-package.sh: the packages install, convert a page and build a program"
