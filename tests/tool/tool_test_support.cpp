/*
 * Sets up a temporary folder of small images and runs shell commands in it, handing back exit
 * status, output and error text. The images are written out by code first, then netpbm derives the
 * other formats from them through the same run_in that the test cases call. Captured output goes
 * into the parent of the working folder, which is why the working folder is a subfolder of the
 * temporary one.
 */
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string &path, const std::string &text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before netpbm reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Bi-level: a frame, a diagonal and a checker patch, so that an inversion,
// a shift or a lost line all show.
std::string plain_bits()
{
    std::ostringstream p;
    p << "P1\n# a comment after the magic\n37 # and one between the numbers\n23\n";
    for (int y = 0; y < 23; y++) {
        for (int x = 0; x < 37; x++) {
            const bool frame = x == 0 || y == 0 || x == 36 || y == 22;
            // Runs from x = 7 in row 0 to x = 29 in row 22, so it is off centre and a mirrored
            // image differs.
            const bool diagonal = x == y + 7;
            const bool checker = x > 20 && y > 10 && (x + y) % 2 == 0;
            p << (frame || diagonal || checker ? '1' : '0');
        }
        p << '\n';
    }
    return p.str();
}

std::string plain_grey15()
{
    std::ostringstream p;
    p << "P2\n19 13\n# maxval next\n15\n";
    for (int y = 0; y < 13; y++) {
        for (int x = 0; x < 19; x++)
            p << (x + 3 * y) % 16 << ' ';
        p << '\n';
    }
    return p.str();
}

std::string raw_grey(int maxval)
{
    std::string p = "P5\n40 30\n" + std::to_string(maxval) + "\n";
    for (int y = 0; y < 30; y++) {
        for (int x = 0; x < 40; x++) {
            const int v8 = (x * 6 + y * 3) % 256;
            if (maxval > 255) {
                // Multiplying by 257 repeats the byte in both halves, and odd columns add one: x =
                // 1, y = 0 gives 6, then 1543, written as bytes 6 and 7. The high byte goes first,
                // as PGM requires for a maxval above 255.
                const int v = v8 * 257 + (x % 2);  // low byte matters too
                p += static_cast<char>(v >> 8);
                p += static_cast<char>(v & 0xFF);
            } else {
                p += static_cast<char>(v8);
            }
        }
    }
    return p;
}

void write_fixtures(const std::string &folder)
{
    write_text(folder + "/bits.pbm", plain_bits());
    write_text(folder + "/grey15.pgm", plain_grey15());
    write_text(folder + "/grey8.pgm", raw_grey(255));
    write_text(folder + "/grey16.pgm", raw_grey(65535));
    write_text(folder + "/two.ppm",
               "P3\n4 2\n255\n255 0 0  255 255 255  255 0 0  255 0 0\n"
               "255 255 255  255 0 0  255 255 255  255 255 255\n");
    write_text(folder + "/colour.ppm", "P3\n3 1\n255\n255 0 0  0 255 0  0 0 255\n");
    // Made by netpbm, independently of the tool.
    const shell_result made = run_in(
        folder, "pamtopnm <bits.pbm >bits4.pbm && pnmtopng bits.pbm >bits.png && "
                "pnmtopng two.ppm >two.png && pnmtopng colour.ppm >colour.png && "
                "pnmtotiff -g4 bits.pbm >bits.tif && pnmtotiff -lzw grey8.pgm >grey8.tif && "
                "rm two.ppm colour.ppm");
    // The commands are chained with &&, so the first failure stops the rest. ADD_FAILURE does not
    // return, so the case still runs, already marked as failed.
    if (made.status != 0)
        ADD_FAILURE() << "netpbm could not make the fixtures: " << made.err;
}

}  // namespace

shell_result run_in(const std::string &folder, const std::string &command)
{
    setenv("ABIC", ABIC_TOOL, 1);
    setenv("TESTDATA", KOVA_TESTDATA_DIR, 1);
    const std::string out = folder + "/../" + "stdout.txt";
    const std::string err = folder + "/../" + "stderr.txt";
    // The braces make both redirections cover the whole command, pipelines and lists included. The
    // newline before the closing brace ends the command without needing a semicolon.
    const std::string line =
        "cd '" + folder + "' && { " + command + "\n} >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(line.c_str());
    shell_result result;
    // std::system returns a wait status, not an exit code; a shell killed by signal 9 comes out as
    // 137.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

std::string fresh_fixture_folder()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/abic-tool-case.XXXXXX";
    const std::string folder = std::string(mkdtemp(pattern)) + "/work";
    mkdir(folder.c_str(), 0777);
    write_fixtures(folder);
    return folder;
}
