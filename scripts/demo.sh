#!/usr/bin/env bash
# Converts the eight CCITT fax pages and a grey photograph to ABIC and back
# to PNG with the abic tool, checks each round trip against netpbm's own
# reading of the files, and prints a table.
#
# Usage: scripts/demo.sh BUILD_DIR     (make demo passes build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
abic="$build/tools/abic"
data=testdata
[ -x "$abic" ] || { echo "demo: $abic is missing; build first (make build)" >&2; exit 1; }
[ -s "$data/ccitt1.pbm" ] || scripts/fetch-testdata.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the original should look like after the trip: bi-level pages as they
# are; grey at the 16 levels ABIC holds, as the 8-bit grey of the PNG.
expected() {
  case "$1" in
    *.pbm) pamtopnm <"$1" ;;
    *) pamdepth 15 <"$1" | pamdepth 255 ;;
  esac
}

printf '%-8s %10s %10s %8s %11s %11s  %s\n' image "raw bytes" "ABIC bytes" ratio \
  "encode ms" "decode ms" "round trip"
failures=0
for input in "$data"/ccitt{1,2,3,4,5,6,7,8}.pbm "$data/sandra.pgm"; do
  name=$(basename "${input%.*}")
  coded="$work/$name.abic"
  png="$work/$name.png"

  # With -v abic says how long the module took; the result line holds what
  # decoding needs: "--size WxH --depth D".
  "$abic" encode -v -f "$input" -o "$coded" >"$work/out" 2>"$work/err"
  line=$(cat "$work/out")
  size=$(sed -n 's/.*--size \([0-9]*x[0-9]*\).*/\1/p' <<<"$line")
  depth=$(sed -n 's/.*--depth \([14]\).*/\1/p' <<<"$line")
  encode_ms=$(sed -n 's/.*coded by the module in \([0-9.]*\) ms.*/\1/p' "$work/err")

  "$abic" decode -v -f "$coded" --size "$size" --depth "$depth" -o "$png" >/dev/null 2>"$work/err"
  decode_ms=$(sed -n 's/.*decoded by the module in \([0-9.]*\) ms.*/\1/p' "$work/err")

  if cmp -s <(pngtopnm "$png") <(expected "$input"); then verdict=same; else
    verdict=DIFFERENT; failures=$((failures + 1)); fi
  width=${size%x*} height=${size#*x}
  raw=$(( (width * depth + 7) / 8 * height ))
  bytes=$(stat -c %s "$coded")
  printf '%-8s %10d %10d %7s:1 %11s %11s  %s\n' "$name" "$raw" "$bytes" \
    "$(awk -v r="$raw" -v b="$bytes" 'BEGIN { printf "%.1f", r / b }')" \
    "$encode_ms" "$decode_ms" "$verdict"
done
echo "raw bytes: the pixels packed at 1 or 4 bits; times: the module's fltSave and fltLoad, file I/O included."
[ "$failures" -eq 0 ] || { echo "demo: $failures round trips differ" >&2; exit 1; }
