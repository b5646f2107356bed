#!/bin/bash
# big_stopped.sh ABIC TESTDATA: the grey photograph scaled to 1728 x 1800
# and dithered by error diffusion (about 176 KB coded). Its width is a
# common page width, decoded first on a hundredth of the call's work; a
# dithered picture costs more than that to decode to its end, the sweep's
# rounds do not keep its width (pixels decoded tell a dither poorly from
# noise), and the probe answered "unsure" at a wrong size. A string over
# 64 KB decodes the finalists and common widths that their share stopped
# short of the end again, each on what its rate so far says it needs:
# found. Made at test time; skipped (77) where the photograph or Pillow is
# missing.
set -euo pipefail
. "$(dirname "$0")/page_checks.sh"
abic=$1
dithered_photo "$2" 1728 1800
failed=0
expect_found "$abic" "$tmp/photo.pbm" 1728x1800
exit $failed
