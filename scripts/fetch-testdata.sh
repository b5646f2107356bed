#!/usr/bin/env bash
# Puts the eight CCITT fax test pages (from Debian's jbigkit-testdata) into
# testdata/ as PBM, and the grey photograph beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
src=/usr/share/jbigkit-testdata
mkdir -p testdata
for i in 1 2 3 4 5 6 7 8; do
  out="testdata/ccitt$i.pbm"
  [ -s "$out" ] || jbgtopbm "$src/ccitt$i.jbg" "$out"
done
[ -s testdata/sandra.pgm ] || cp "$src/sandra.pgm" testdata/sandra.pgm
