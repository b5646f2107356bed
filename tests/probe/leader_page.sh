#!/bin/bash
# leader_page.sh ABIC: a small dithered picture (a printer icon, 403 x 428,
# 6816 bytes coded) that the sweep misses and the rescue ranks third. The
# width its last round put first was caught in a pattern its contexts
# predict, stopped there on its decisions after 453 of 2048 bytes; its
# decode to the end took all the work left and the true width was never
# decoded: the probe answered 3 x 11377, "unsure", with most of the string
# called bytes after the image. With such a leader held to an equal part of
# the work left it is found. Made at test time from an icon the machine's
# icon theme ships; skipped (77) where it is not there.
set -euo pipefail
. "$(dirname "$0")/page_checks.sh"
abic=$1
icon=/usr/share/icons/Adwaita/512x512/devices/printer-network.png
[ -r "$icon" ] && [ -x /usr/bin/python3 ] || { echo "skipped: $icon or python3 missing"; exit 77; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$icon" "$tmp/icon.pbm" <<'PY' || { echo "skipped: python3-pil missing"; exit 77; }
import sys
from PIL import Image
icon = Image.open(sys.argv[1]).convert("RGBA")
white = Image.new("RGBA", icon.size, (255, 255, 255, 255))
grey = Image.alpha_composite(white, icon).convert("L").resize((403, 428), Image.Resampling.BICUBIC)
grey.convert("1", dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])
PY
failed=0
expect_found "$abic" "$tmp/icon.pbm" 403x428
exit $failed
