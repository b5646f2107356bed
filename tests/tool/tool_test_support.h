// Running the abic binary the way a user does: a shell command line in a
// folder of its own, with the small images the cases need already there.
#ifndef TOOL_TEST_SUPPORT_H
#define TOOL_TEST_SUPPORT_H

#include <string>

struct shell_result {
    int status;  // the exit status, or 128 + signal
    std::string out, err;
};

// Runs `command` with sh in `folder`; $ABIC names the tool and $TESTDATA
// the folder of the CCITT pages.
shell_result run_in(const std::string &folder, const std::string &command);

// A fresh folder holding the fixture images:
//   bits.pbm    37x23 bi-level, plain (P1) with comments in the header
//   bits4.pbm   the same as raw PBM (P4)
//   grey15.pgm  19x13 grey, plain (P2), maxval 15, comments
//   grey8.pgm   40x30 grey, raw 8-bit (P5)
//   grey16.pgm  the same at maxval 65535, raw 16-bit
//   bits.png    1-bit grey PNG of bits.pbm (netpbm's pnmtopng)
//   two.png     a two-colour palette PNG, red on white
//   colour.png  an RGB PNG
//   bits.tif    bits.pbm as Group 4 TIFF (netpbm's pnmtotiff)
//   grey8.tif   grey8.pgm as LZW TIFF
std::string fresh_fixture_folder();

#endif
