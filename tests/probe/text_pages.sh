#!/bin/bash
# text_pages.sh ABIC: text pages rendered at test time whose true widths the
# sweep cut in its first rounds and the near-miss pass, ranking by pixels
# alone, did not bring back (each answered "unsure" at a wrong size by the
# code before; a table, so that more can be added):
# - org.freedesktop.portable1(5) at 385 x 157 dpi (3273 x 1727, 17 449
#   bytes): cut after the 256-byte round, 5231st of those cut by its place
#   there, 125th by decisions a byte (answered 9702 x 70);
# - groff's color_nested_tables at 147 dpi (1215 x 1719, 33 866 bytes):
#   1051st by place, 188th by decisions a byte (answered 8103 x 214);
# - groff's mixed_pickles at 89 dpi (735 x 1041, 11 354 bytes):
#   6293rd by place, 16th by decisions a byte (answered 11746 x 32).
# Ranked also by the decisions their bytes buy, they are found.
# Skipped (77) where a page, groff or gs is not on the machine.
set -euo pipefail
abic=$1
source "$(dirname "$0")/page_checks.sh"
command -v gs >/dev/null && command -v groff >/dev/null || { echo "skipped: groff or gs missing"; exit 77; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failed=0
examples=/usr/share/doc/groff-base/examples/hdtbl
# source (a man page, or a PostScript file), page, resolution, the size expected
while read -r source page dpi size; do
  [ -r "$source" ] || { echo "skipped: $source missing"; exit 77; }
  name=$(basename "$source" .gz)
  case "$source" in
    */man/*) gzip -dc "$source" | groff -man -Tps -P-pletter 2>/dev/null > "$tmp/$name.ps" ;;
    *) gzip -dc "$source" > "$tmp/$name.ps" ;;
  esac
  gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pbmraw -r$dpi \
     -dFirstPage=$page -dLastPage=$page -sOutputFile="$tmp/$name.pbm" "$tmp/$name.ps"
  expect_found "$abic" "$tmp/$name.pbm" "$size"
done <<TABLE
/usr/share/man/man5/org.freedesktop.portable1.5.gz 1 385x157 3273x1727
$examples/color_nested_tables.ps.gz 1 147x147 1215x1719
$examples/mixed_pickles.ps.gz 1 89x89 735x1041
TABLE
exit $failed
