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
dithered_photo "$2" 1078 1287 turned
failed=0
expect_found "$abic" "$tmp/photo.pbm" 1287x1078
exit $failed
