#!/bin/bash
# text_pages.sh ABIC TESTDATA: text pages made at test time whose true widths
# the sweep cut and the near-miss pass, ranking by pixels alone, did not
# bring back (each answered "unsure" at a wrong size by the code before; a
# table, so that more can be added):
# - org.freedesktop.portable1(5) at 385 x 157 dpi (3273 x 1727, 17 449
#   bytes): cut after the 256-byte round, 5231st of those cut by its place
#   there, 57th by decisions a byte (answered 9702 x 70);
# - groff's mixed_pickles at 89 dpi (735 x 1041, 11 354 bytes): 6293rd by
#   place, 16th by decisions a byte (answered 11746 x 32);
# - the fourth fax page scaled to 539 x 742 and thresholded (13 187 bytes):
#   cut after the 4096-byte round, where the near misses do not look
#   (answered 8941 x 37).
# Ranked by the decisions their bytes buy, they are found.
# Skipped (77) where a page, groff, gs or python3's PIL is not on the machine.
set -euo pipefail
abic=$1
testdata=$2
source "$(dirname "$0")/page_checks.sh"
render_folder
failed=0
examples=/usr/share/doc/groff-base/examples/hdtbl
# how it is made, from what, page or size, resolution, the size expected
while read -r how source page dpi size; do
  [ -r "$source" ] || { echo "skipped: $source missing"; exit 77; }
  name=$(basename "$source" .gz)
  case "$how" in
    man) gzip -dc "$source" | groff -man -Tps -P-pletter 2>/dev/null > "$tmp/$name.ps" ;;
    ps) gzip -dc "$source" > "$tmp/$name.ps" ;;
    scaled)
      /usr/bin/python3 - "$source" "$size" "$tmp/$name" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1])
w, h = (int(v) for v in sys.argv[2].split("x"))
grey = image.convert("L").resize((w, h), Image.Resampling.BILINEAR)
grey.point(lambda v: 255 if v >= 128 else 0).convert("1", dither=Image.Dither.NONE).save(sys.argv[3])
PY
      expect_found "$abic" "$tmp/$name" "$size"
      continue ;;
  esac
  gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pbmraw -r$dpi \
     -dFirstPage=$page -dLastPage=$page -sOutputFile="$tmp/$name.pbm" "$tmp/$name.ps"
  expect_found "$abic" "$tmp/$name.pbm" "$size"
done <<TABLE
man /usr/share/man/man5/org.freedesktop.portable1.5.gz 1 385x157 3273x1727
ps $examples/mixed_pickles.ps.gz 1 89x89 735x1041
scaled $testdata/ccitt4.pbm - - 539x742
TABLE
exit $failed
