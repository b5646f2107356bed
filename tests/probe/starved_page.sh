#!/bin/bash
# starved_page.sh ABIC: a dithered landscape document 4900 pixels wide
# (358 KB coded) whose true width costs about 41 decisions a byte, more
# than the sweep's 1024-byte round gives each width. It stopped on 577 of
# its 1024 bytes, was cut there, and the probe answered "unsure" at a wrong
# size; with a second share for the widths cut so it is found. Rendered at
# test time from a table example groff ships; skipped (77) where it is not
# on the machine.
set -euo pipefail
abic=$1
source "$(dirname "$0")/page_checks.sh"
groff_example color_transitions
gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pgmraw -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
   -r419x419 -dFirstPage=1 -dLastPage=1 -sOutputFile="$tmp/page.pgm" "$tmp/in.ps"
/usr/bin/python3 - "$tmp" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
page = Image.open(d + "/page.pgm").convert("L").transpose(Image.Transpose.ROTATE_90)
page.convert("1", dither=Image.Dither.FLOYDSTEINBERG).save(d + "/page.pbm")
PY
failed=0
expect_found "$abic" "$tmp/page.pbm" 4900x3463
exit $failed
