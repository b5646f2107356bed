#!/bin/bash
# big_deep.sh ABIC TESTDATA: the grey photograph scaled to 1078 x 1287,
# turned a quarter to 1287 x 1078 and dithered by error diffusion (76 732
# bytes coded). Its true width is cut after the sweep's 1024-byte round
# (326th of all widths by pixels at 1024 bytes, where wrong widths drifting
# into cheap content lead), no pass after it decoded it to the end, and the
# probe answered "unsure" at a wrong size. A string over 64 KB scores the
# widths again on 4096 and 16384 bytes (the deep pass): the true width leads
# those that read their whole prefix and is found. Made at test time;
# skipped (77) where the photograph or Pillow is missing.
set -euo pipefail
. "$(dirname "$0")/page_checks.sh"
abic=$1
photo=$2/sandra.pgm
[ -r "$photo" ] && /usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "skipped: $photo or Pillow missing"; exit 77; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$photo" "$tmp/photo.pbm" <<'PY'
import sys
from PIL import Image
grey = Image.open(sys.argv[1]).convert("L").resize((1078, 1287), Image.Resampling.BICUBIC)
grey = grey.transpose(Image.Transpose.ROTATE_90)
grey.convert("1", dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])
PY
failed=0
expect_found "$abic" "$tmp/photo.pbm" 1287x1078
exit $failed
