#!/bin/bash
# lost_pages.sh ABIC: man pages typeset with groff and rendered at test time
# whose true widths the search lost, each answered "unsure" at a wrong size
# by the code before (a table, so that more can be added):
# - sleep.conf.d(5) at 119 dpi turned to landscape (1309 x 1012, 20 549
#   bytes): among the first stage's sixteen finalists were widths that drift
#   into white at the coder's most confident state (stopped at the pixel cap
#   on 115 to 180 of their 4096 bytes, credited at that rate) and widths that
#   spent their whole share on 130 to 220 bytes; the true width, which read
#   all 4096, came seventeenth and was never decoded to the end (answered
#   5063 x 132178). Widths decoded in those finalists' stead find it.
# Skipped (77) where a page, groff, gs or python3's PIL is not on the machine.
set -euo pipefail
abic=$1
source "$(dirname "$0")/page_checks.sh"
render_folder
failed=0
# man page, resolution, turned to landscape, the size expected
while read -r man dpi turn size; do
  [ -r "$man" ] || { echo "skipped: $man missing"; exit 77; }
  name=$(basename "$man" .gz)
  gzip -dc "$man" | groff -man -Tps -P-pletter 2>/dev/null > "$tmp/$name.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pbmraw -r$dpi \
     -dFirstPage=1 -dLastPage=1 -sOutputFile="$tmp/$name.pbm" "$tmp/$name.ps"
  if [ "$turn" = 1 ]; then
    /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).transpose(Image.Transpose.ROTATE_90).save(sys.argv[1])' "$tmp/$name.pbm"
  fi
  expect_found "$abic" "$tmp/$name.pbm" "$size"
done <<'TABLE'
/usr/share/man/man5/sleep.conf.d.5.gz 119x119 1 1309x1012
TABLE
exit $failed
