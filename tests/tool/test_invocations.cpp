// The tool as a user runs it: each case is a command line, the exit status
// and the words it must print, and a check, run afterwards in the same
// folder, that reads the outputs with netpbm's or libtiff's programs
// rather than with our own code.
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One row of the tables below, run by the single test body near the end. The rows are filled by
// position, and four of the six members are strings next to each other, so a swapped out_has and
// err_has still compiles and merely looks for the words in the wrong stream. Both are matched as
// substrings, which lets a row pin the words that matter and leave out figures that may change.
struct invocation {
    // Also becomes the last part of the test's name through case_name, so it must be made of
    // letters and digits, without spaces or dashes, and must not occur twice in one table.
    const char *name;     // the fault the case would catch
    // Steps joined by && stop at the first that fails, and its status is the one compared. A
    // pipeline reports the status of its last command only, so a row that pipes the tool into grep
    // or cat sees that program's status instead of the tool's.
    const char *command;  // sh, in a folder holding the fixtures
    // The rows expect 0 for success, 1 when an input is refused, fails or is only guessed at, and
    // 2 when the command line itself is wrong.
    int status;
    const char *out_has;  // a piece of standard output ("" for anything)
    const char *err_has;  // a piece of standard error
    // Works on the files that the command left in the folder, so a row that needs the printed text
    // later has to save it to a file first or run the tool again.
    const char *check;    // sh, must exit 0 afterwards ("" for none)
};

// Netpbm's normalised forms of the fixtures, to compare outputs with.
#define SAME_AS_BITS(reader) "pamtopnm <bits.pbm >expect.pbm && " reader " | cmp - expect.pbm"
// Going from maxval 15 to 255 multiplies each value by 17, so 7 becomes 119 and 15 becomes 255.
// The macro only writes expect.pgm; unlike SAME_AS_BITS it has no cmp of its own, and the row must
// add one after it.
#define GREY15_AS_8BIT "pamdepth 255 <grey15.pgm >expect.pgm"

// Most rows encode a fixture, decode it again and let another program's reading of the result be
// compared byte for byte with the fixture. Where grey is reduced, the expected picture comes from
// pamdepth or pamthreshold, so the rounding is pinned as well. The refused overwrite passes -f on
// purpose: force must not allow an output to replace its own input, and the grep for a word in the
// text of bits.pbm shows the file was left alone. The last row compares its second file with the
// expect.pbm that SAME_AS_BITS has just written.
const invocation formats[] = {
    {"PlainPbmWithCommentsRoundTrips",
     "$ABIC encode bits.pbm && $ABIC decode bits.abic --size 37x23 -o back.png", 0,
     "bits.abic: --size 37x23 --depth 1, ", "", SAME_AS_BITS("pngtopnm back.png")},
    {"RawPbmCodesLikePlain", "$ABIC encode bits.pbm bits4.pbm -o out", 0, "2 files: 2 converted",
     "", "cmp out/bits.abic out/bits4.abic"},
    {"PgmMaxval15KeptExactly",
     "$ABIC encode grey15.pgm && $ABIC decode grey15.abic --size 19x13 --depth 4 -o back.pgm", 0,
     "grey15.abic: --size 19x13 --depth 4, ", "", "pamtopnm <grey15.pgm | cmp - back.pgm"},
    {"OutputOverItsOwnInputIsRefused", "$ABIC encode -f bits.pbm -o bits.pbm", 1, "",
     "is the input itself", "grep -q comment bits.pbm"},
    {"Pgm8BitScaledToNearestLevel",
     "$ABIC encode grey8.pgm && $ABIC decode grey8.abic --size 40x30 --depth 4 -o back.pgm", 0,
     "", "scaled from 256 to 16 grey levels", "pamdepth 15 <grey8.pgm | cmp - back.pgm"},
    {"Pgm16BitReadBigEndian",
     "$ABIC encode grey16.pgm && $ABIC decode grey16.abic --size 40x30 --depth 4 -o back.pgm", 0,
     "", "scaled from 65536 to 16 grey levels", "pamdepth 15 <grey16.pgm | cmp - back.pgm"},
    {"GreyAtDepth1ThresholdsAtMidGrey",
     "$ABIC encode --depth 1 grey15.pgm && $ABIC decode grey15.abic --size 19x13 -o back.pbm", 0,
     "--depth 1", "thresholded at mid-grey",
     "pamthreshold -simple -threshold=0.5 grey15.pgm | pamtopnm | cmp - back.pbm"},
    {"BilevelPngBecomesDepth1",
     "$ABIC encode bits.png && $ABIC decode bits.abic --size 37x23 -o back.pbm", 0,
     "--depth 1", "", SAME_AS_BITS("cat back.pbm")},
    {"TwoColourPaletteDarkerIsBlack",
     "$ABIC encode two.png && $ABIC decode two.abic --size 4x2 -o back.pbm", 0, "--depth 1", "",
     "printf 'P1\\n4 2\\n1 0 1 1\\n0 1 0 0\\n' | pamtopnm | cmp - back.pbm"},
    {"ColourPngBecomesGrey", "$ABIC encode colour.png", 0, "--size 3x1 --depth 4",
     "colour turned into grey", ""},
    {"Group4TiffRoundTrips",
     "$ABIC encode bits.tif && $ABIC decode bits.abic --size 37x23 -o back.tif", 0,
     "--depth 1", "",
     "tiffinfo back.tif | grep -q 'CCITT Group 4' && " SAME_AS_BITS("tifftopnm back.tif 2>/dev/null")},
    {"LzwGreyTiffRead",
     "$ABIC encode grey8.tif && $ABIC decode grey8.abic --size 40x30 --depth 4 -o back.pgm", 0,
     "", "scaled from 256", "pamdepth 15 <grey8.pgm | cmp - back.pgm"},
    {"GreyPngHolds17TimesValue",
     "$ABIC encode grey15.pgm && $ABIC decode grey15.abic --size 19x13 --depth 4 -o back.png", 0,
     "", "", GREY15_AS_8BIT " && pngtopnm back.png | cmp - expect.pgm"},
    {"GreyTiffIs8BitGrey",
     "$ABIC encode grey15.pgm && $ABIC decode grey15.abic --size 19x13 --depth 4 -o back.tiff", 0,
     "", "",
     "tiffinfo back.tiff | grep -q 'Bits/Sample: 8' && " GREY15_AS_8BIT
     " && tifftopnm back.tiff 2>/dev/null | cmp - expect.pgm"},
    {"FormatOptionNamesBatchOutputs",
     "$ABIC encode bits.pbm && cp bits.abic copy.abic && "
     "$ABIC decode bits.abic copy.abic --size 37x23 --format png -o pngs", 0, "2 converted", "",
     SAME_AS_BITS("pngtopnm pngs/bits.png") " && pngtopnm pngs/copy.png | cmp - expect.pbm"},
};

// Known coded strings pin what the pixels mean: white is 0 and black 1 in
// the file, grey values go in as they are, and the tool's row source does
// not invert what it delivers.
const invocation meanings[] = {
    {"WhitePageCodesToKnownBytes",
     "printf 'P1 32 4 %0128d' 0 | $ABIC encode - >white.abic", 0, "", "",
     "printf '\\377\\177\\363\\350\\200' | cmp - white.abic"},
    {"BlackPageCodesToKnownBytes",
     "printf 'P4 32 4 \\377\\377\\377\\377\\377\\377\\377\\377\\377\\377\\377\\377"
     "\\377\\377\\377\\377' | $ABIC encode - >black.abic", 0, "", "",
     "printf '\\053\\000\\300\\141\\371\\231\\200' | cmp - black.abic"},
    {"GreyRampCodesToKnownBytes",
     "printf 'P2 8 2 15 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15' | $ABIC encode - >ramp.abic", 0,
     "", "",
     "printf '\\375\\176\\305\\363\\154\\135\\250\\040\\323\\340' | cmp - ramp.abic"},
    {"CcittPageCodesToItsKnownLength", "$ABIC encode \"$TESTDATA/ccitt1.pbm\" -o page.abic", 0,
     "page.abic: --size 1728x2376 --depth 1, 14969 bytes (34.3:1)", "", ""},
};

// Keeps messages and image data apart when both could go to standard output. Cutting the coded
// file to 4 bytes makes the decoder run out of data, which is a warning and not a failure: the
// status stays 0 and an image of the full size is still written. The "buffer exhausted" message is
// expected on standard output when the image goes to a file, but on standard error when the image
// itself takes standard output, where the extra text would corrupt it. The batch row merges both
// streams and counts the warnings, one for each of two files.
const invocation streams[] = {
    {"StandardInputToStandardOutput",
     "cat bits.pbm | $ABIC encode - | $ABIC decode - --size 37x23 >back.pbm", 0, "", "",
     SAME_AS_BITS("cat back.pbm")},
    {"ShortFileToStdoutKeepsImageClean",
     "$ABIC encode -q bits.pbm && head -c 4 bits.abic | $ABIC decode - --size 37x23 >back.pbm", 0,
     "", "ended early", "pamfile back.pbm | grep -q '37 by 23'"},
    {"ModuleMessageGoesToStderrWithImageOnStdout",
     "$ABIC encode -q bits.pbm && head -c 4 bits.abic >short.abic && "
     "$ABIC decode short.abic --size 37x23 -o - | cat >back.pbm", 0, "",
     "bytestring_get: buffer exhausted", "head -c 2 back.pbm | grep -q P4"},
    {"ShortFileWarnsAndSucceeds",
     "$ABIC encode -q bits.pbm && head -c 4 bits.abic >short.abic && "
     "$ABIC decode short.abic --size 37x23", 0, "bytestring_get: buffer exhausted, assuming 0",
     "warning: short.abic: the coded data ended early", "pamfile short.pbm"},
    {"EveryShortFileOfABatchIsWarned",
     "$ABIC encode -q bits.pbm && head -c 4 bits.abic >a.abic && cp a.abic b.abic && "
     "$ABIC decode a.abic b.abic --size 37x23 -j 1 2>&1 | grep -c 'ended early'", 0, "2\n", "",
     ""},
};

// What happens to files already there and to files left over. An empty bits.abic made by touch
// shows by its size whether it was replaced: still empty without -f, filled with it. The 5000
// bytes of x are there to show through if a shorter result were written over the old file without
// cutting it. The stopped batch accepts 143, which is 128 + 15 for SIGTERM, or 0, since the batch
// may finish within the 0.05 seconds; either way no name starting with a dot may remain in the
// output folder, which itself may not exist yet.
const invocation safety[] = {
    {"ExistingOutputIsKept", "touch bits.abic && $ABIC encode bits.pbm", 1, "",
     "bits.abic: exists already; use -f", "test ! -s bits.abic"},
    {"ForceReplacesOutput", "touch bits.abic && $ABIC encode -f bits.pbm", 0, "", "",
     "test -s bits.abic"},
    {"LongerOldFileLeavesNoStaleBytes",
     "head -c 5000 /dev/zero | tr '\\0' 'x' >old.abic && $ABIC encode -f bits.pbm -o old.abic && "
     "$ABIC encode bits.pbm -o fresh.abic", 0, "", "", "cmp old.abic fresh.abic"},
    {"BatchGoesOnPastBadInputs",
     "mkdir folder.pbm && echo hello >junk.pbm && "
     "$ABIC encode bits.pbm missing.pbm folder.pbm junk.pbm grey15.pgm -o out", 1,
     "5 files: 2 converted, 3 failed", "missing.pbm: cannot read: No such file or directory",
     "test -s out/bits.abic && test -s out/grey15.abic && test ! -e out/junk.abic"},
    {"NotAnImageSaysSo", "echo hello >junk.pbm && $ABIC encode junk.pbm", 1, "",
     "junk.pbm: not a PBM, PGM, PNG or TIFF file", "test ! -e junk.abic"},
    {"TruncatedPbmIsAnError", "head -c 40 bits4.pbm >cut.pbm && $ABIC encode cut.pbm", 1, "",
     "cut.pbm: the image data ends early", "test ! -e cut.abic"},
    {"EmptyAbicNamesTheResultCode", ": >empty.abic && $ABIC decode empty.abic --size 8x8", 1, "",
     "empty.abic: cannot decode: the file is empty or could not be read whole (RC_READ_FAILED)",
     "test ! -e empty.pbm"},
    {"MissingAbicNamesTheResultCode", "$ABIC decode gone.abic --size 8x8", 1, "",
     "gone.abic: cannot decode: the file could not be opened (RC_OPEN_FAILED)", ""},
    {"FailuresLeaveNoTemporaries",
     ": >empty.abic && $ABIC decode empty.abic gone.abic --size 8x8 -o out", 1, "", "",
     "test -z \"$(ls -A out)\""},
    {"StoppedBatchLeavesNoTemporaries",
     "for i in 1 2 3 4 5 6 7 8; do cp \"$TESTDATA/ccitt$i.pbm\" p$i.pbm; done; "
     "$ABIC encode -q -j 2 p?.pbm -o out & pid=$!; sleep 0.05; kill -TERM $pid; wait $pid; "
     "s=$?; test $s = 143 || test $s = 0", 0, "", "",
     "test -z \"$(ls -A out 2>/dev/null | grep '^[.]')\""},
    {"SameOutputTwiceIsRefused", "$ABIC encode bits.pbm bits.png -o out", 1, "",
     "is made from an earlier input already", "test -s out/bits.abic"},
};

// The size probe on files the tool made itself: real pages and a grey
// photograph must be found with confidence, at their true size; tiny and
// blank ones must be owned up to, never given a size with confidence.
#define CCITT_PAGES_TO(folder) \
    "for i in 1 2 3 4 5 6 7 8; do cp \"$TESTDATA/ccitt$i.pbm\" p$i.pbm; done; " \
    "$ABIC encode -q p?.pbm -o " folder " && "
// Codes the grey test picture, which the rows expect to be found as 150x179 at depth 4. Like the
// two macros below it ends in &&, so the row's own command must follow, and it takes a string
// literal, because the pieces are joined by the compiler.
#define SANDRA_TO(file) "$ABIC encode -q \"$TESTDATA/sandra.pgm\" -o " file " && "
// Eight pixels, the rows 1 0 1 1 and 0 1 0 0, are too few to prove a size, so the probe has to
// answer "unsure". With "-" as input the coded bytes go to standard output, and the redirection
// names the file.
#define TINY_TO(file) "printf 'P1 4 2 1 0 1 1 0 1 0 0' | $ABIC encode - >" file " && "
// A white page of 300 by 40 decodes to white at every width, so no width can look better than
// another and the probe must offer no size at all.
#define BLANK_TO(file) "pbmmake -white 300 40 | $ABIC encode - >" file " && "
// Runs a command with its standard output kept in out.txt for the check.
#define KEEPING_OUTPUT(command) command " >out.txt; s=$?; cat out.txt; exit $s"

// The status is 0 only when every file is found with confidence; one unsure or unreadable file
// makes it 1. Scores are matched as "(0." so that a small change in them breaks nothing.
// KEEPING_OUTPUT saves the tool's status before cat would replace it. In the old-tail row, tail
// starts one byte past the length of new.abic, which leaves a file as if a shorter result had been
// written over a longer one: 14969 bytes of page one, as the meanings table pins, and then the
// 8497 bytes by which page three is longer.
const invocation probing[] = {
    {"EveryCcittPageFoundAtItsSize",
     CCITT_PAGES_TO("coded") KEEPING_OUTPUT("$ABIC probe coded/*.abic"), 0,
     "coded/p4.abic: --size 1728x2376 --depth 1, confident (0.", "",
     "test $(grep -c -e '--size 1728x2376 --depth 1, confident' out.txt) = 8"},
    {"GreyPhotographFoundWithItsDepth", SANDRA_TO("sandra.abic") "$ABIC probe sandra.abic", 0,
     "sandra.abic: --size 150x179 --depth 4, confident (0.", "", ""},
    {"SmallFramedImageFound", "$ABIC encode -q bits.pbm && $ABIC probe bits.abic", 0,
     "bits.abic: --size 37x23 --depth 1, confident", "", ""},
    {"TinyImageIsOnlyAGuess", TINY_TO("tiny.abic") "$ABIC probe tiny.abic", 1,
     "tiny.abic: --size ", "", "$ABIC probe tiny.abic | grep -q ', unsure (0.'"},
    {"BlankImageHasNothingToGoOn", BLANK_TO("blank.abic") "$ABIC probe blank.abic", 1,
     "blank.abic: nothing to go on: it decodes to a blank image at every width", "", ""},
    {"EmptyFileIsTooShort", ": >empty.abic && $ABIC probe empty.abic", 1,
     "empty.abic: nothing to go on: too short", "", ""},
    {"UnreadableInputNamedAndOthersStillProbed",
     "mkdir folder.abic && $ABIC encode -q bits.pbm && $ABIC probe gone.abic bits.abic folder.abic",
     1, "bits.abic: --size 37x23 --depth 1, confident", "gone.abic: cannot read: No such file",
     "$ABIC probe folder.abic 2>&1 | grep -q 'folder.abic: cannot read: Is a directory'"},
    {"OneDoubtfulFileFailsTheBatch",
     SANDRA_TO("sandra.abic") TINY_TO("tiny.abic") KEEPING_OUTPUT("$ABIC probe -j 2 sandra.abic tiny.abic"),
     1, "2 files: 1 confident, 1 unsure", "", "head -1 out.txt | grep -q '^sandra.abic: '"},
    {"QuietListsOnlyTheDoubtful",
     SANDRA_TO("sandra.abic") TINY_TO("tiny.abic") KEEPING_OUTPUT("$ABIC probe -q sandra.abic tiny.abic"),
     1, "tiny.abic: ", "", "! grep -q sandra out.txt && ! grep -q files out.txt"},
    // An old file's tail after the string is counted and the size named,
    // but only as a guess: a string cut short meets the end signature early
    // now and then too, and must never be taken for a whole image.
    {"OldFilesTailAfterTheStringCountedAsAGuess",
     "$ABIC encode -q \"$TESTDATA/ccitt3.pbm\" -o old.abic && "
     "$ABIC encode -q \"$TESTDATA/ccitt1.pbm\" -o new.abic && "
     "tail -c +$(($(wc -c <new.abic) + 1)) old.abic >>new.abic && $ABIC probe new.abic", 1,
     "new.abic: --size 1728x2376 --depth 1, unsure (0.",
     "", "$ABIC probe new.abic | grep -q ', the last 8497 bytes are not part of the coded image'"},
    {"ZeroPaddingAfterTheStringCounted",
     "$ABIC encode -q \"$TESTDATA/ccitt1.pbm\" -o new.abic && "
     "head -c 700 /dev/zero >>new.abic && $ABIC probe new.abic", 0,
     "new.abic: --size 1728x2376 --depth 1, confident (0.",
     "", "$ABIC probe new.abic | grep -q ', the last 700 bytes are not part of the coded image'"},
    {"StandardInputProbed", SANDRA_TO("sandra.abic") "$ABIC probe - <sandra.abic", 0,
     "standard input: --size 150x179 --depth 4, confident", "", ""},
};

// decode --size auto: the same pixels as with the size given, and nothing
// made for a file whose size is a guess.
const invocation auto_size[] = {
    {"CcittPagesRoundTrip",
     CCITT_PAGES_TO("coded") "$ABIC decode -q --size auto coded/*.abic -o back", 0, "", "",
     "for i in 1 2 3 4 5 6 7 8; do pamtopnm <p$i.pbm | cmp - back/p$i.pbm || exit 1; done"},
    {"PageWithOldFilesTailNamesItsGuessWhichRoundTrips",
     "$ABIC encode -q \"$TESTDATA/ccitt3.pbm\" -o old.abic && "
     "$ABIC encode -q \"$TESTDATA/ccitt1.pbm\" -o new.abic && "
     "tail -c +$(($(wc -c <new.abic) + 1)) old.abic >>new.abic && "
     "$ABIC decode -q new.abic --size auto -o back.pbm", 1, "", "the best guess is --size 1728x2376",
     "test ! -e back.pbm && $ABIC decode -q new.abic --size 1728x2376 -o back.pbm && "
     "pamtopnm <\"$TESTDATA/ccitt1.pbm\" | cmp - back.pbm"},
    {"PageWithZeroPaddingRoundTrips",
     "$ABIC encode -q \"$TESTDATA/ccitt1.pbm\" -o new.abic && head -c 700 /dev/zero >>new.abic && "
     "$ABIC decode -q new.abic --size auto -o back.pbm", 0, "", "",
     "pamtopnm <\"$TESTDATA/ccitt1.pbm\" | cmp - back.pbm"},
    {"GreyDecodedAsWithItsSizeGiven",
     SANDRA_TO("sandra.abic") "$ABIC decode sandra.abic --size auto", 0,
     "sandra.pgm: 150x179, depth 4", "",
     "$ABIC decode -q sandra.abic --size 150x179 --depth 4 -o given.pgm && cmp sandra.pgm given.pgm"},
    {"StandardInputDecodedAfterTheProbe",
     SANDRA_TO("sandra.abic") "$ABIC decode - --size auto <sandra.abic >back.pgm", 0, "",
     "standard output: 150x179, depth 4",
     "$ABIC decode -q sandra.abic --size 150x179 --depth 4 -o given.pgm && cmp back.pgm given.pgm"},
    {"GivenDepthWinsOverTheProbe",
     SANDRA_TO("sandra.abic") "$ABIC decode sandra.abic --size auto --depth 1 -o planes.pbm", 0,
     "planes.pbm: 150x716, depth 1", "", "pamfile planes.pbm | grep -q '150 by 716'"},
    {"DepthFourRefusedWhenLinesDoNotSplitInFour",
     "$ABIC encode -q bits.pbm && $ABIC decode bits.abic --size auto --depth 4", 1, "",
     "bits.abic: not decoded: the size found, --size 37x23 --depth 1, has a number of lines "
     "that is not a multiple of 4", "test ! -e bits.pgm"},
    {"GuessRefusedWithTheBestGuess",
     TINY_TO("tiny.abic") "$ABIC encode -q bits.pbm && $ABIC decode tiny.abic bits.abic --size auto",
     1, "", "tiny.abic: not decoded: the size was not found with confidence; the best guess is --size ",
     "test ! -e tiny.pbm && test -s bits.pbm"},
    {"BlankRefusedWithWhy", BLANK_TO("blank.abic") "$ABIC decode blank.abic --size auto", 1, "",
     "blank.abic: not decoded: the size cannot be found (nothing to go on", "test ! -e blank.pbm"},
    {"GreyFoundIntoPbmRefused", SANDRA_TO("sandra.abic") "$ABIC decode sandra.abic --size auto -o x.pbm",
     1, "", "sandra.abic: not decoded: the probe found a grey image (--depth 4), which a PBM cannot hold",
     "test ! -e x.pbm"},
    {"MissingInputNamed", "$ABIC decode gone.abic --size auto", 1, "",
     "gone.abic: cannot read: No such file or directory", ""},
};

// Wrong command lines and the help texts. The commands do not create x.abic, yet status 2 with a
// message about the option is expected, while a missing input gives 1 in the safety table: the
// options have to be judged before any input is opened. Rows with both pieces empty, such as the
// one without a command, pin the status alone. The depth row also checks that nothing was written
// before the refusal.
const invocation usage[] = {
    {"MissingSize", "$ABIC decode x.abic", 2, "", "decode needs --size WIDTHxHEIGHT", ""},
    {"SizeWithoutHeight", "$ABIC decode x.abic --size 17x", 2, "", "expected WIDTHxHEIGHT", ""},
    {"SizeWithoutWidth", "$ABIC decode x.abic --size x5", 2, "", "expected WIDTHxHEIGHT", ""},
    {"SizeZero", "$ABIC decode x.abic --size 0x5", 2, "", "expected WIDTHxHEIGHT", ""},
    {"SizeNegative", "$ABIC decode x.abic --size 5x-5", 2, "", "expected WIDTHxHEIGHT", ""},
    {"SizeWithStar", "$ABIC decode x.abic --size 5*5", 2, "", "expected WIDTHxHEIGHT", ""},
    {"SizeThreeParts", "$ABIC decode x.abic --size 5x5x5", 2, "", "expected WIDTHxHEIGHT", ""},
    {"SizeTooLargeForModule", "$ABIC decode x.abic --size 200000x200000", 2, "",
     "too large for the module", ""},
    {"DepthNotOneOrFour", "$ABIC encode --depth 8 bits.pbm", 2, "", "expected 1 (bi-level) or 4",
     "test ! -e bits.abic"},
    {"GreyIntoPbm", "$ABIC decode x.abic --size 5x5 --depth 4 -o x.pbm", 2, "",
     "a PBM holds only bi-level images", ""},
    {"UnknownOutputExtension", "$ABIC decode x.abic --size 5x5 -o x.jpg", 2, "",
     "cannot tell the output format", ""},
    {"StdinAmongSeveral", "$ABIC encode bits.pbm -", 2, "", "can only be used when one file", ""},
    {"NoCommand", "$ABIC", 2, "", "", ""},
    {"UnknownCommand", "$ABIC frobnicate", 2, "", "", ""},
    {"HelpNamesCommands", "$ABIC --help", 0, "decode", "", ""},
    {"HelpOfDecodeShowsSize", "$ABIC help decode", 0, "--size", "", ""},
    {"HelpOfProbeShowsTheLine", "$ABIC help probe", 0, "--size 1728x2376 --depth 1, confident", "", ""},
    {"ProbeStdinAmongSeveral", "$ABIC probe - x.abic", 2, "", "can only be used when one file", ""},
    {"ProbeNeedsAnInput", "$ABIC probe", 2, "", "", ""},
    {"HelpOfUnknownCommand", "$ABIC help frobnicate", 2, "", "no command named", ""},
    {"Version", "$ABIC --version", 0, "abic ", "", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// invocation. Without it a row would be printed as the raw bytes of its pointers, which tell a
// reader nothing and can differ from run to run.
void PrintTo(const invocation &c, std::ostream *out)
{
    *out << c.name;
}

// Gives each row a fixture folder of its own, made before the test body and removed after it. That
// is why rows can reuse names such as bits.abic or out, overwrite fixtures and run in any order
// without seeing each other's files.
class Invocation : public ::testing::TestWithParam<invocation> {
protected:
    void SetUp() override { folder_ = fresh_fixture_folder(); }
    // Cuts the path at its last slash to remove the case folder around the fixtures too: for
    // /tmp/case/work it removes /tmp/case. The fixture folder must therefore always have a parent
    // that belongs to this case alone, or the rm -rf would take other files with it.
    void TearDown() override
    {
        // The fixtures' copy sits in a case folder of its own; keep it when
        // the case failed, to look at.
        const std::string remove = "rm -rf '" + folder_.substr(0, folder_.rfind('/')) + "'";
        // HasFailure is asked first, so after a failed row the rm command is never started. A
        // removal that fails counts as a test failure, so leftovers do not pile up unnoticed.
        if (!HasFailure() && std::system(remove.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << folder_;
    }
    std::string folder_;
};

// Runs the row's command once, compares status and both streams, then runs the check in the same
// folder. The comparisons are EXPECT and not ASSERT, so a wrong status does not hide a wrong
// message or a wrong output file; one run reports them all.
TEST_P(Invocation, ExitStatusOutputAndCheck)
{
    const invocation &c = GetParam();
    const shell_result run = run_in(folder_, c.command);
    EXPECT_EQ(run.status, c.status) << "stdout:\n" << run.out << "stderr:\n" << run.err;
    // An empty piece is found at position 0, so "" accepts whatever was printed, including
    // nothing.
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << "stdout:\n" << run.out;
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << "stderr:\n" << run.err;
    // Looks at the first character, so a row without a check must hold "" and never a null
    // pointer.
    if (*c.check) {
        const shell_result checked = run_in(folder_, c.check);
        EXPECT_EQ(checked.status, 0) << "check failed: " << c.check << "\n" << checked.err;
    }
}

// Without this function GoogleTest would number the rows, and inserting one would rename all that
// follow. With it a test is called, for example, Safety/Invocation.ForceReplacesOutput's row name
// after the test body's name, and stays the same when rows move.
std::string case_name(const ::testing::TestParamInfo<invocation> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, Invocation, ::testing::ValuesIn(formats), case_name);
INSTANTIATE_TEST_SUITE_P(Meanings, Invocation, ::testing::ValuesIn(meanings), case_name);
INSTANTIATE_TEST_SUITE_P(Streams, Invocation, ::testing::ValuesIn(streams), case_name);
INSTANTIATE_TEST_SUITE_P(Safety, Invocation, ::testing::ValuesIn(safety), case_name);
INSTANTIATE_TEST_SUITE_P(Probing, Invocation, ::testing::ValuesIn(probing), case_name);
INSTANTIATE_TEST_SUITE_P(AutoSize, Invocation, ::testing::ValuesIn(auto_size), case_name);
INSTANTIATE_TEST_SUITE_P(Usage, Invocation, ::testing::ValuesIn(usage), case_name);

}  // namespace
