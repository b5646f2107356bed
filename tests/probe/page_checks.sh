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
