# Sourced by the probe's page scripts that render one of groff's table
# examples with gs: `groff_example NAME` leaves the PostScript in
# "$tmp/in.ps" (a temporary folder removed on exit), or exits 77, the
# test's skip code, where the example or gs is not on the machine.
groff_example() {
  local doc=/usr/share/doc/groff-base/examples/hdtbl/$1.ps.gz
  [ -r "$doc" ] && command -v gs >/dev/null || { echo "skipped: $doc or gs missing"; exit 77; }
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
  gzip -dc "$doc" > "$tmp/in.ps"
}
