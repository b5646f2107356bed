#!/usr/bin/env bash
# Makes the seed corpora of the image reader targets (fuzz_read_netpbm,
# fuzz_read_png, fuzz_read_tiff) with netpbm's and libtiff's own programs:
# small images of every kind the readers take, and a few damaged ones. The
# files are checked in; this is how they were made, to make them again.
# Inputs a fuzzer found, kept beside them under names that say what they
# hold, are left alone.
#   fuzz/make_reader_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The pictures: bi-level text, a grey ramp, a colour pattern, all small.
pbmtext -builtin fixed "Ab" | pamcut -width 23 -height 9 > "$work/bits.pbm"
pgmramp -diagonal 19 7 > "$work/ramp.pgm"
ppmpat -g2 -color=rgb:ff/00/00,rgb:00/00/ff -randomseed=1 13 11 > "$work/colour.ppm"
ppmtopgm "$work/colour.ppm" | pnmdepth 65535 > "$work/ramp16.pgm"

n=fuzz_read_netpbm
mkdir -p "$n"
pnmtoplainpnm "$work/bits.pbm" | sed '1a # a comment in the header' > "$n/plain_bits_comment.pbm"
cp "$work/bits.pbm" "$n/raw_bits_23x9.pbm"
pnmdepth 15 "$work/ramp.pgm" | pnmtoplainpnm > "$n/plain_grey_maxval_15.pgm"
cp "$work/ramp.pgm" "$n/raw_grey_8bit.pgm"
pamcut -width 5 -height 3 "$work/ramp16.pgm" > "$n/raw_grey_16bit.pgm"
printf 'P1\n1 1\n1' > "$n/one_black_pixel.pbm"
printf 'P4\n9 2\n\x80' > "$n/raw_truncated.pbm"
printf 'P5\n2 1\n255\n\x00' > "$n/raw_grey_truncated.pgm"
printf 'P2\n2 1\n3\n1 4\n' > "$n/value_over_maxval.pgm"
printf 'P4\n99999 99999\n' > "$n/huge_header_only.pbm"

n=fuzz_read_png
mkdir -p "$n"
pnmtopng "$work/bits.pbm" > "$n/bits_1bit_grey.png"
pnmtopng -interlace "$work/bits.pbm" > "$n/bits_interlaced.png"
ppmpat -g2 -color=rgb:ff/00/00,rgb:ff/ff/ff 7 5 | pnmtopng > "$n/two_colour_palette.png"
pnmdepth 15 "$work/ramp.pgm" | pnmtopng > "$n/grey_4bit.png"
pnmtopng "$work/ramp.pgm" > "$n/grey_8bit.png"
pnmtopng "$work/ramp16.pgm" > "$n/grey_16bit.png"
pnmtopng "$work/colour.ppm" > "$n/palette_3_colours.png"
pnmtopng -force "$work/colour.ppm" > "$n/rgb.png"
pnmtopng -transparent=rgb:ff/00/00 "$work/colour.ppm" > "$n/rgb_transparent.png"
pnmscale -width 19 -height 7 "$work/colour.ppm" > "$work/colour19.ppm"
pnmtopng -force -alpha="$work/ramp.pgm" "$work/colour19.ppm" > "$n/rgb_alpha.png"
pnmtopng -transparent=gray50 "$work/ramp.pgm" > "$n/grey_transparent.png"
head -c 60 "$n/grey_8bit.png" > "$n/truncated_in_idat.png"

n=fuzz_read_tiff
mkdir -p "$n"
# From standard input, so that no temporary path is written into the files.
pnmtotiff -g4 < "$work/bits.pbm" > "$n/bits_g4.tif"
pnmtotiff -g3 < "$work/bits.pbm" > "$n/bits_g3.tif"
pnmtotiff -packbits -minisblack < "$work/bits.pbm" > "$n/bits_packbits_minisblack.tif"
pnmtotiff -lzw < "$work/ramp.pgm" > "$n/grey_lzw.tif"
pnmtotiff -flate < "$work/ramp16.pgm" > "$n/grey_16bit_deflate.tif"
pnmdepth 15 "$work/ramp.pgm" | pnmtotiff > "$n/grey_4bit.tif"
pnmtotiff < "$work/colour.ppm" > "$n/palette.tif"
pnmtotiff -truecolor < "$work/colour.ppm" > "$n/rgb.tif"
pnmtotiff -lsb2msb -rowsperstrip=2 < "$work/bits.pbm" > "$n/bits_lsb_strips.tif"
tiffcp -t -w 16 -l 16 "$n/grey_lzw.tif" "$n/grey_tiled.tif"
tiffcp -p separate "$n/rgb.tif" "$n/rgb_planar.tif"
tiffcp "$n/bits_g4.tif" "$n/grey_lzw.tif" "$n/two_pages.tif"
head -c 100 "$n/grey_lzw.tif" > "$n/truncated.tif"
