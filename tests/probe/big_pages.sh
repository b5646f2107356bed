#!/bin/bash
# big_pages.sh ABIC: table pages rendered at 433 and 462 dpi (94 and 104 KB
# coded), whose dense first lines let wrong widths pass the true one over
# the sweep's first rounds: the 462 dpi page's true width was cut at 256
# bytes, the 433 dpi page's at 64 bytes, and the probe answered "unsure" at
# a wrong size. A string over 64 KB gets more work for the near misses, and
# a second near-miss pass for the widths the 64-byte round cut: both found.
# Rendered at test time from a table example groff ships; skipped (77)
# where it or gs is not on the machine.
set -euo pipefail
abic=$1
source "$(dirname "$0")/page_checks.sh"
groff_example chess_board
failed=0
# dpi, the size expected
while read -r dpi size; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pbmraw -r${dpi}x${dpi} \
     -dFirstPage=1 -dLastPage=1 -sOutputFile="$tmp/p$dpi.pbm" "$tmp/in.ps"
  expect_found "$abic" "$tmp/p$dpi.pbm" "$size" "$dpi dpi: "
done <<'TABLE'
462 3818x5403
433 3578x5064
TABLE
exit $failed
