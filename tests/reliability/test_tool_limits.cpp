// The abic tool on images too large to take: headers that claim more
// pixels than the limit, small files that inflate to gigabytes, and files
// cut short. Each must be refused with its message and exit status 1,
// leave no output behind, and be refused before the image takes memory:
// the conversion's peak memory stays far below what the image would need.
// The limit itself can be moved by --max-pixels and ABIC_MAX_PIXELS (a
// conversion then made, status 0; a limit given wrongly, status 2).
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct limit_case {
    const char *name;
    const char *make;     // shell: makes in.* (MAKE is the generator)
    const char *run;      // shell: the conversion whose memory is measured
    int status;
    const char *message;  // in stderr
    bool address_space_capped = false;  // run under ulimit -v: not with a sanitizer
};

#define DEFAULT_LIMIT "more than the limit of 1073741824 pixels (raise it with --max-pixels"
// A 3000x2000 all-white page: 6 million pixels, 2575 bytes.
#define PAGE "$MAKE png-white 3000 2000 in.png"

const limit_case cases[] = {
    // Claims over the default limit of 2^30 pixels, in every format.
    {"PngHeaderClaims100000Squared", "$MAKE png-claim 100000 100000 in.png",
     "$ABIC encode in.png -o out.abic", 1,
     "the image is 100000x100000, 10000000000 pixels, " DEFAULT_LIMIT},
    {"PngWholeWhite40000Squared", "$MAKE png-white 40000 40000 in.png",
     "$ABIC encode in.png -o out.abic", 1,
     "the image is 40000x40000, 1600000000 pixels, " DEFAULT_LIMIT},
    {"TiffHeaderClaims100000Squared", "$MAKE tiff-claim 100000 100000 in.tif",
     "$ABIC encode in.tif -o out.abic", 1,
     "the image is 100000x100000, 10000000000 pixels, " DEFAULT_LIMIT},
    {"TiffWholeWhiteGroup4_40000Squared", "$MAKE tiff-white 40000 40000 in.tif",
     "$ABIC encode in.tif -o out.abic", 1,
     "the image is 40000x40000, 1600000000 pixels, " DEFAULT_LIMIT},
    {"PbmHeaderClaims100000Squared", "printf 'P4\\n100000 100000\\n' >in.pbm",
     "$ABIC encode in.pbm -o out.abic", 1,
     "the image is 100000x100000, 10000000000 pixels, " DEFAULT_LIMIT},
    {"PgmHeaderClaimsSidesBeyond32Bits", "printf 'P5\\n10000000000 1\\n255\\n' >in.pgm",
     "$ABIC encode in.pgm -o out.abic", 1,
     "the image is 10000000000x1, wider or taller than the tool holds"},
    // Claims within the limit (900 million pixels, 1.8 GB held) that the
    // file cannot back, refused before the image is allocated.
    {"PngDataTooShortForItsHeader", "$MAKE png-claim 30000 30000 in.png",
     "$ABIC encode in.png -o out.abic", 1,
     "the image data ends early: its 11 bytes cannot inflate to the 30000 x 30000 bytes a "
     "30000x30000 image needs"},
    {"PgmDataTooShortForItsHeader", "printf 'P5\\n30000 30000\\n255\\n\\0\\0' >in.pgm",
     "$ABIC encode in.pgm -o out.abic", 1,
     "the image data ends early: its 2 bytes cannot hold the 900000000 a 30000x30000 image needs"},
    {"PngTextChunkClaims1500MB", "$MAKE png-chunk 100 100 in.png",
     "$ABIC encode in.png -o out.abic", 1,
     "in.png: the file ends early, inside its tEXt chunk (1500000000 bytes claimed, 13 there)"},
    {"TiffStripArraysPastTheEnd", "$MAKE tiff-strips 8 100000000 in.tif",
     "$ABIC encode in.tif -o out.abic", 1, "\"StripOffsets\""},
    {"TiffTileOutOfProportion", "$MAKE tiff-tile 8 8 in.tif", "$ABIC encode in.tif -o out.abic", 1,
     "in.tif: a tile of 65536x32768 is out of proportion to a page of 8x8"},
    // Files cut short inside their data.
    {"PngCutShort", "$MAKE png-noise-cut 300 200 in.png", "$ABIC encode in.png -o out.abic", 1,
     "in.png: the file ends early, inside its IDAT chunk"},
    {"TiffCutShort", "$MAKE tiff-noise-cut 300 200 in.tif", "$ABIC encode in.tif -o out.abic", 1,
     "in.tif: TIFFReadDirectory: Failed to read directory"},
    {"PbmCutShort", "printf 'P4\\n16 3\\n\\377\\377\\0\\0\\377' >in.pbm",
     "$ABIC encode in.pbm -o out.abic", 1,
     "in.pbm: the image data ends early: its 5 bytes cannot hold the 6 a 16x3 image needs"},
    {"PgmCutShortAt16Bits", "printf 'P5\\n2 2\\n65535\\n\\1\\2\\3\\4\\5\\6' >in.pgm",
     "$ABIC encode in.pgm -o out.abic", 1, "in.pgm: the image data ends early, in line 2 of 2"},
    // The limit moved: by the option, by the variable, the option first.
    {"LimitLoweredByOption", PAGE, "$ABIC encode --max-pixels 5M in.png -o out.abic", 1,
     "the image is 3000x2000, 6000000 pixels, more than the limit of 5000000 pixels"},
    {"LimitLoweredByVariable", PAGE, "ABIC_MAX_PIXELS=5999999 $ABIC encode in.png -o out.abic", 1,
     "more than the limit of 5999999 pixels"},
    {"LimitRaisedByOptionOverVariable", PAGE,
     "ABIC_MAX_PIXELS=1k $ABIC encode --max-pixels 6000000 in.png -o out.abic", 0,
     "out.abic: --size 3000x2000 --depth 1"},
    {"LimitOnDecode", PAGE "&& $ABIC encode -q in.png -o in.abic && rm in.png",
     "$ABIC decode in.abic --size 3000x2000 --max-pixels 1M -o out.pbm", 2,
     "--size 3000x2000: the image is 3000x2000, 6000000 pixels, more than the limit of 1000000"},
    {"LimitNotACount", PAGE, "ABIC_MAX_PIXELS=2T $ABIC encode in.png -o out.abic", 2,
     "ABIC_MAX_PIXELS: expected a number of pixels from 1, such as 2000000000 or 2000M, not '2T'"},
    // Within the limit but more than the memory there is (400 million
    // pixels, 800 MB held, in 600 MB of address space): said so, no crash.
    {"MemoryShortWithinTheLimit", "$MAKE png-white 20000 20000 in.png",
     "ulimit -v 600000 && $ABIC encode in.png -o out.abic", 1,
     "in.png: not enough memory for the image", true},
};

// Peak memory a refusal may take: the tool and its conversion process,
// under AddressSanitizer too. Taking any of the images above would need a
// gigabyte or more.
constexpr long most_kilobytes = 256 * 1024;

struct measured_run {
    int status;
    std::string err;      // standard output and error together
    long peak_kilobytes;  // of the largest process in the run
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the command with sh in the folder, its output kept, and
// measures the peak resident memory of the command and of every process
// it waited for.
measured_run run_measured(const std::string &folder, const std::string &command)
{
    const std::string err_path = folder + "/../measured-stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(folder.c_str()) != 0 || dup2(err, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    measured_run run{-1, "", 0};
    int raw = 0;
    struct rusage usage {};
    if (pid > 0 && wait4(pid, &raw, 0, &usage) == pid) {
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        run.peak_kilobytes = usage.ru_maxrss;
    }
    run.err = slurp(err_path);
    return run;
}

void PrintTo(const limit_case &c, std::ostream *out) { *out << c.name; }

class ToolLimit : public ::testing::TestWithParam<limit_case> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/abic-limit-case.XXXXXX";
        root_ = mkdtemp(pattern);
        folder_ = root_ + "/work";
        setenv("MAKE", MAKE_LIMIT_IMAGES, 1);
        run_in(root_, "mkdir work");
    }
    void TearDown() override
    {
        if (!HasFailure())
            run_in("/", "rm -rf '" + root_ + "'");
    }
    std::string root_, folder_;
};

TEST_P(ToolLimit, RefusedWithItsMessageBeforeTakingMemory)
{
    const limit_case &c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (c.address_space_capped)
        GTEST_SKIP() << "the sanitizer reserves more address space than the cap allows";
#endif
    const shell_result made = run_in(folder_, c.make);
    ASSERT_EQ(made.status, 0) << c.make << "\n" << made.err;
    const std::string before = run_in(folder_, "ls -A").out;

    const measured_run run = run_measured(folder_, c.run);
    EXPECT_EQ(run.status, c.status) << "stderr:\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "stderr:\n" << run.err;
    EXPECT_LT(run.peak_kilobytes, most_kilobytes);
    // A refusal leaves the folder as it was; a conversion adds its output.
    const std::string after = run_in(folder_, "ls -A").out;
    if (c.status == 0)
        EXPECT_EQ(run_in(folder_, "test -s out.abic").status, 0) << after;
    else
        EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Limits, ToolLimit, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
