# Sourced by the probe's page scripts, which render pages at test time and
# check that the probe finds them.

# groff_example NAME: leaves one of groff's table examples, as PostScript,
# in "$tmp/in.ps" (a temporary folder removed on exit), or exits 77, the
# test's skip code, where the example or gs is not on the machine.
groff_example() {
  local doc=/usr/share/doc/groff-base/examples/hdtbl/$1.ps.gz
  [ -r "$doc" ] && command -v gs >/dev/null || { echo "skipped: $doc or gs missing"; exit 77; }
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
  gzip -dc "$doc" > "$tmp/in.ps"
}

# expect_found ABIC IMAGE SIZE [LABEL]: codes IMAGE next to it, probes the
# coded file, prints the answer, and sets failed=1 unless it is SIZE at
# depth 1, confident.
expect_found() {
  local abic=$1 image=$2 size=$3 label=${4:-} answer
  "$abic" encode "$image" > /dev/null
  answer=$("$abic" probe "${image%.*}.abic" || true)
  echo "$label$answer"
  case "$answer" in
    *": --size $size --depth 1, confident"*) ;;
    *) echo "  expected --size $size --depth 1, confident"; failed=1 ;;
  esac
}

# dithered_photo TESTDATA WIDTH HEIGHT [turned]: leaves the grey photograph
# of the test data scaled to WIDTH x HEIGHT (then turned a quarter, if
# asked) and dithered by error diffusion in "$tmp/photo.pbm" (a temporary
# folder removed on exit), or exits 77 where the photograph or Pillow is
# missing.
dithered_photo() {
  local photo=$1/sandra.pgm
  [ -r "$photo" ] && /usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "skipped: $photo or Pillow missing"; exit 77; }
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
  /usr/bin/python3 - "$photo" "$tmp/photo.pbm" "$2" "$3" "${4:-}" <<'PY'
import sys
from PIL import Image
grey = Image.open(sys.argv[1]).convert("L").resize((int(sys.argv[3]), int(sys.argv[4])), Image.Resampling.BICUBIC)
if sys.argv[5] == "turned":
    grey = grey.transpose(Image.Transpose.ROTATE_90)
grey.convert("1", dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])
PY
}

# render_folder: exits 77 where groff, gs or Pillow is missing, and makes
# the temporary folder "$tmp", removed on exit, for the pages rendered.
render_folder() {
  command -v gs >/dev/null && command -v groff >/dev/null && /usr/bin/python3 -c 'import PIL' 2>/dev/null ||
    { echo "skipped: groff, gs or PIL missing"; exit 77; }
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
}
