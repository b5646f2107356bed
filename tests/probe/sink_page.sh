#!/bin/bash
# sink_page.sh ABIC: a man page typeset with groff, rendered at 119 dpi and
# turned to landscape (1309 x 1012, 20 549 bytes coded). Among the first
# stage's sixteen finalists were widths that drift into white at the
# coder's most confident state, stop at the pixel cap on 115 to 180 of
# their 4096 bytes and are credited at that rate, and widths that spend
# their whole share on 130 to 220 bytes; its true width, which read all
# 4096, came seventeenth and was never decoded to the end: answered
# "unsure" at 5063 x 132178. Widths decoded in those finalists' stead find
# it. Rendered at test time; skipped (77) where the page, groff, gs or
# python3's PIL is not on the machine.
set -euo pipefail
abic=$1
man=/usr/share/man/man5/sleep.conf.d.5.gz
[ -r "$man" ] && command -v gs >/dev/null && command -v groff >/dev/null &&
  /usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "skipped: $man, groff, gs or PIL missing"; exit 77; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
gzip -dc "$man" | groff -man -Tps -P-pletter 2>/dev/null > "$tmp/in.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pbmraw -r119x119 \
   -dFirstPage=1 -dLastPage=1 -sOutputFile="$tmp/page.pbm" "$tmp/in.ps"
/usr/bin/python3 - "$tmp" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
Image.open(d + "/page.pbm").transpose(Image.Transpose.ROTATE_90).save(d + "/turned.pbm")
PY
"$abic" encode "$tmp/turned.pbm" > /dev/null
answer=$("$abic" probe "$tmp/turned.abic" || true)
echo "$answer"
case "$answer" in
  *": --size 1309x1012 --depth 1, confident"*) exit 0 ;;
  *) echo "expected --size 1309x1012 --depth 1, confident"; exit 1 ;;
esac
